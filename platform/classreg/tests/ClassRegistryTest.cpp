// The class registry: registration by name, creation by name, type checks and name clashes.
#include "platform/classreg/ClassRegistry.h"

#include <gtest/gtest.h>

using namespace vexa::classreg;

namespace {

// Exercises the by-name class registry with a small family under TPersistent: an abstract shape,
// one concrete shape and one class unrelated to shapes. Registrations outlive the call that makes
// them, so the tests run on a fixture whose teardown takes the names out again.
class TShape : public TPersistent {
public:
    virtual int Corners() const = 0;
};

class TSquare : public TShape {
public:
    int Corners() const override { return 4; }
};

class TNotAShape : public TPersistent {};

// Registers the classes of one test and removes them again afterwards.
class ClassRegistryTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Not every test registers both names, so this relies on removing an absent name being
        // harmless. A test that registers another name must add it here, or it stays for the tests
        // that follow.
        for (const char* name : {"TSquare", "TNotAShape"})
            UnRegisterClass(name);
    }
};

} // namespace

TEST_F(ClassRegistryTest, CreatesARegisteredClassByNameInAnyLetterCase) {
    RegisterClass<TSquare>("TSquare");
    ASSERT_TRUE(IsClassRegistered("tsquare"));
    std::unique_ptr<TShape> shape = CreateClassAs<TShape>("TSQUARE", "TShape");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Corners(), 4);
}

TEST_F(ClassRegistryTest, ObjectOfAnotherClassIsRefusedAndNamed) {
    RegisterClass<TNotAShape>("TNotAShape");
    try {
        CreateClassAs<TShape>("TNotAShape", "TShape");
        FAIL() << "a TNotAShape passed as a TShape";
    } catch (const EClassError& error) {
        EXPECT_STREQ(error.what(), "TNotAShape is not a TShape");
    }
}

TEST_F(ClassRegistryTest, UnknownNameAndTakenNameRaise) {
    EXPECT_THROW(CreateClass("TNobody"), EClassError);
    RegisterClass<TSquare>("TSquare");
    try {
        RegisterClass<TNotAShape>("tsquare");
        FAIL() << "a second class took the name";
    } catch (const EClassError& error) {
        // The message quotes the name as the refused call spelled it, not as the holder registered
        // it.
        EXPECT_STREQ(error.what(), "A class named tsquare already exists");
    }
    // The refused registration must leave the first class in place under its name.
    EXPECT_EQ(CreateClassAs<TShape>("TSquare", "TShape")->Corners(), 4);
    EXPECT_THROW(RegisterClass("", [] { return std::unique_ptr<TPersistent>(); }), EClassError);
}

TEST_F(ClassRegistryTest, UnregisteredClassIsGone) {
    RegisterClass<TSquare>("TSquare");
    UnRegisterClass("TSquare");
    UnRegisterClass("TSquare");
    EXPECT_FALSE(IsClassRegistered("TSquare"));
    EXPECT_THROW(CreateClass("TSquare"), EClassError);
}
