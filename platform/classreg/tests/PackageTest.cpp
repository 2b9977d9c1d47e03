// Run-time packages: package libraries built for the tests are loaded by name from their folder,
// register classes that are created by name, and are unloaded; bad names and bad libraries
// fail with the reason kept.
#include "platform/classreg/Package.h"
#include "platform/classreg/ClassConflict.h"
#include "platform/classreg/tests/package/Greeter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace vexa::classreg;

namespace {

// Drives the one TPackageLoader instance against real shared libraries and watches the effects
// through the class registry and an environment variable that the test package sets. Loader and
// registry outlive each test, so a test that loads a package successfully also unloads it before
// it ends. The folder must end in a slash, because the expected file name is made by plain
// concatenation.
const std::string kPackageDir = VEXA_TEST_PACKAGE_DIR;

std::string PackageState() {
    // getenv gives null for an unset variable, and a std::string must not be built from null, so
    // unset reads as empty.
    const char* state = std::getenv("VEXA_TEST_PACKAGE_STATE");
    return state != nullptr ? state : "";
}

} // namespace

TEST(PackageFileName, MapsPackageAndLibraryNamesIntoTheBinFolder) {
    // A package or library extension is dropped in either letter case while the rest keeps its
    // spelling, so "Plug.DLL" gives libPlug.so. Other dots and a leading blank belong to the name:
    // "a.b" stays a.b.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"korvan.bpl", "/r/bin/libkorvan.so"},
                 {"korvan", "/r/bin/libkorvan.so"},
                 {"Plug.DLL", "/r/bin/libPlug.so"},
                 {" b.bpl", "/r/bin/lib b.so"},
                 {"a.b", "/r/bin/liba.b.so"}};
    for (const auto& c : cases)
        EXPECT_EQ(PackageFileName(c.name, "/r/bin/"), c.file) << c.name;
}

TEST(PackageFileName, NamesThatPointElsewhereAreRefused) {
    // Two cases go wrong only once the extension is gone: ".bpl" leaves an empty name and "..bpl"
    // leaves a single dot.
    for (const char* name : {"", ".bpl", "..", "../korvan", "/tmp/evil.bpl", "sub/x", "..bpl"})
        EXPECT_THROW(PackageFileName(name, "/r/bin/"), EPackageError) << name;
    // The explicit length 3 keeps the zero byte in the string; built from the literal alone it
    // would stop at "a".
    EXPECT_THROW(PackageFileName(std::string("a\0b", 3), "/r/bin/"), EPackageError);
}

TEST(Package, LoadsByNameRegistersCreatesAndUnloads) {
    TPackageLoader& loader = TPackageLoader::Instance();
    // The reference is read again after the last unload, so the loader has to keep the package
    // object even when the library is gone.
    const TPackage& package = loader.LoadPackage("TestPackage.bpl", kPackageDir);
    EXPECT_EQ(package.State(), TPackageState::psInitialised);
    EXPECT_FALSE(package.HasError());
    EXPECT_EQ(package.FileName(), kPackageDir + "libTestPackage.so");
    EXPECT_EQ(PackageState(), "initialised");
    {
        // The greeter must die inside this block: its destructor and virtual table live in the
        // library, which the unloads below may unmap.
        std::unique_ptr<TGreeter> greeter = CreateClassAs<TGreeter>("TPackagedGreeter", "TGreeter");
        EXPECT_EQ(greeter->Greet(), "hello from the package");
    }

    // A second load only counts; the package stays until the last unload.
    loader.LoadPackage("TestPackage", kPackageDir);
    EXPECT_EQ(package.LoadCount(), 2);
    // The count falls from 2 to 1 here and to 0 at the next unload. The differing extensions all
    // reach the same package.
    loader.UnloadPackage("TestPackage.bpl");
    EXPECT_TRUE(IsClassRegistered("TPackagedGreeter"));
    loader.UnloadPackage("TestPackage.dll");
    EXPECT_EQ(package.State(), TPackageState::psUnloaded);
    EXPECT_EQ(PackageState(), "finalised");
    EXPECT_FALSE(IsClassRegistered("TPackagedGreeter"));
}

TEST(Package, FailuresKeepTheirReasonAndLeaveNothingBehind) {
    TPackageLoader& loader = TPackageLoader::Instance();
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"Missing.bpl", "libMissing.so"},
                 {"NotAPackage", "has no VexaPackageDescriptor"},
                 {"OtherLoaderPackage.dll", "was built for another package loader (version 2"},
                 {"FailingPackage.bpl", "its initialisation failed: no licence for this package"},
                 {"../packages/TestPackage", "is not the name of a package"}};
    for (const auto& c : cases) {
        try {
            loader.LoadPackage(c.name, kPackageDir);
            FAIL() << c.name << " loaded";
        } catch (const EPackageError& error) {
            // The exception names the package as the caller wrote it, extension or path included;
            // the reason is looked up in the stored error text below.
            EXPECT_NE(std::string(error.what()).find(std::string("Can't load package ") + c.name),
                      std::string::npos)
                << error.what();
        }
        // A failed load still leaves a record that can be found by the name passed in, even when
        // that name was refused as a path.
        const TPackage* package = loader.FindPackage(c.name);
        ASSERT_NE(package, nullptr) << c.name;
        EXPECT_TRUE(package->HasError());
        EXPECT_NE(package->ErrorString().find(c.reason), std::string::npos)
            << package->ErrorString();
        EXPECT_NE(package->State(), TPackageState::psInitialised);
    }
    // FailingPackage registers this class before its initialisation throws, so its absence shows
    // that the registration was undone.
    EXPECT_FALSE(IsClassRegistered("TFailingGreeter"));
}

TEST(Package, TwoPackagesRegisteringOneClassNameCannotBeLoadedTogether) {
    TPackageLoader& loader = TPackageLoader::Instance();
    loader.LoadPackage("TestPackage", kPackageDir);
    try {
        // The rival first registers TRivalOnlyGreeter and only then hits the taken name, so the
        // conflict arises with one of its classes already registered.
        loader.LoadPackage("RivalPackage.bpl", kPackageDir);
        FAIL() << "the rival loaded";
    } catch (const EPackageConflict& conflict) {
        // The conflict reports package names without the extension used in the load call.
        EXPECT_EQ(conflict.Package(), "RivalPackage");
        EXPECT_EQ(conflict.ClassName(), "TPackagedGreeter");
        EXPECT_EQ(conflict.OwnerPackage(), "TestPackage");
        EXPECT_NE(std::string(conflict.what())
                      .find("A class named TPackagedGreeter already exists in package TestPackage"),
                  std::string::npos)
            << conflict.what();
    }
    EXPECT_FALSE(IsClassRegistered("TRivalOnlyGreeter")) << "nothing of the rival stays";
    EXPECT_EQ(CreateClassAs<TGreeter>("TPackagedGreeter", "TGreeter")->Greet(),
              "hello from the package");
    // This frees the class name; the earlier failed attempt must not stop the rival from loading
    // now.
    loader.UnloadPackage("TestPackage");

    // Loaded alone, the rival is a package like any other.
    loader.LoadPackage("RivalPackage", kPackageDir);
    EXPECT_EQ(CreateClassAs<TGreeter>("TPackagedGreeter", "TGreeter")->Greet(),
              "hello from the rival");
    loader.UnloadPackage("RivalPackage");
}
