// Keyed lists: case-insensitive keys, text values, and objects released exactly once.
#include "core/utils/unitVexaClasses.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace {

// Counts its destructions so that tests see when and how often an object goes.
class Counted : public TObject {
public:
    // Keeps a reference to the caller's counter, so the counter must outlive the object. The tests
    // therefore declare it before the list that holds the objects.
    explicit Counted(int& destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++destroyed_; }

private:
    int& destroyed_;
};

} // namespace

TEST(TVexaList, KeysIgnoreCaseAndValuesAreReplaced) {
    TVexaList list(true);
    list.AddString("A", "1");
    // The second key differs only in case, so it replaces the value of the first entry instead of
    // adding another.
    list.AddString("a", "2");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetString("A"), "2");
    EXPECT_TRUE(list.HasItem("a"));
    EXPECT_FALSE(list.HasItem("b"));
    // A missing key yields an empty text or a null object, not an exception.
    EXPECT_EQ(list.GetString("b"), "");
    EXPECT_EQ(list.GetObject("b"), nullptr);
}

TEST(TVexaList, GetIntegerFallsBackOnNonDecimalText) {
    TVexaList list(true);
    list.AddString("n", "-42");
    list.AddString("s", "abc");
    // Pascal-style hexadecimal is refused as well: $1F gives the fallback 7, not 31.
    list.AddString("h", "$1F");
    list.AddString("e", "");
    EXPECT_EQ(list.GetInteger("n", 7), -42);
    for (const char* key : {"x", "s", "h", "e"})
        EXPECT_EQ(list.GetInteger(key, 7), 7) << key;
}

TEST(TVexaList, NonTextObjectsAreNotTextValues) {
    int destroyed = 0;
    TVexaList list(true);
    list.AddObject("o", std::make_shared<Counted>(destroyed));
    EXPECT_EQ(list.GetString("o"), "");
    list.AddString("O", "now text");
    // Replacing an entry releases the old object at once, while the list is still in use.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list.GetString("o"), "now text");
}

TEST(TVexaList, AddStringsCopiesOnlyTextValuesInOrder) {
    int destroyed = 0;
    TVexaList source(true);
    source.AddString("k1", "v1");
    source.AddObject("obj", std::make_shared<Counted>(destroyed));
    source.AddString("k2", "v2");
    TVexaList target(true);
    // The key exists in the target in another spelling. The copy changes its value but keeps its
    // position and its upper-case key, so K2 stays at index 0 and k1 is appended.
    target.AddString("K2", "old");
    target.AddStrings(&source);
    target.AddStrings(nullptr);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.Strings(0), "K2");
    EXPECT_EQ(target.GetString("k2"), "v2");
    EXPECT_EQ(target.Strings(1), "k1");
    // Values are copies, not shared objects.
    source.AddString("k1", "changed");
    EXPECT_EQ(target.GetString("k1"), "v1");
}

TEST(TVexaList, ObjectUnderTwoKeysIsDestroyedOnce) {
    int destroyed = 0;
    {
        auto list = std::make_unique<TVexaList>(true);
        auto shared = std::make_shared<Counted>(destroyed);
        list->AddObject("label", shared);
        list->AddObject("value", shared);
        // The test's own reference has to go first; otherwise the object would survive the
        // clearing and the count would stay 0.
        shared.reset();
        // Takes the owning pointer by reference, frees the list and leaves the pointer null.
        FreeAndClearList(list);
        EXPECT_EQ(list, nullptr);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(TVexaList, ObjectsTheCallerKeepsOutliveTheList) {
    int destroyed = 0;
    auto kept = std::make_shared<Counted>(destroyed);
    {
        TVexaList list(false);
        list.AddObject("k", kept);
    }
    EXPECT_EQ(destroyed, 0);
}

TEST(FreeAndClearList, ReleasesNestedListsAtEveryLevel) {
    // Weak pointers observe the objects without keeping them alive, so expired() tells whether the
    // last owner has let go.
    std::weak_ptr<TObject> inner, value;
    auto outer = std::make_unique<TStringList>();
    {
        // The inner block ends this local reference, after which the outer list alone keeps the
        // nested one alive.
        auto nested = std::make_shared<TVexaList>(true);
        nested->AddString("k", "v");
        inner = nested;
        value = nested->GetObject("k");
        outer->AddObject("entry", nested);
    }
    EXPECT_FALSE(value.expired());
    FreeAndClearList(outer);
    EXPECT_EQ(outer, nullptr);
    EXPECT_TRUE(inner.expired());
    EXPECT_TRUE(value.expired());
}

TEST(FreeAndClearObjectsInList, EmptiesTheListButKeepsIt) {
    int destroyed = 0;
    TStringList list;
    list.AddObject("a", std::make_shared<Counted>(destroyed));
    // An entry without an object must be tolerated by the clearing, and so must a null list.
    list.AddObject("b", nullptr);
    FreeAndClearObjectsInList(&list);
    FreeAndClearObjectsInList(nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(TStringList, IndexOfFindsTheFirstMatchIgnoringCase) {
    TStringList list;
    list.Add("Key");
    list.Add("KEY");
    EXPECT_EQ(list.IndexOf("key"), 0);
    EXPECT_EQ(list.IndexOf("none"), -1);
    // Deletion moves the later entries up, so KEY is now at index 0 and index 1 is out of range.
    list.Delete(0);
    EXPECT_EQ(list.Strings(0), "KEY");
    EXPECT_THROW(list.Strings(1), std::out_of_range);
}
