// Tests of the XML-bean model: extras, the keyed item tree with its properties and groups,
// request and response, and the mapping of items onto registered classes.
#include "core/service/unitVexaCommonXmlBean.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace {

// A mapped class with one property of each kind the mapping converts.
struct Sample : TVexaPublished {
    // Integer and enumeration fields alike are int64_t. The setter takes std::get<Field> from the
    // value, which throws if the field type differs from the alternative held.
    int64_t Count = 0;
    int64_t Small = 0;
    int64_t Mode = 0;
    double Amount = 0;
    std::string Name;
    const TVexaClassInfo& ClassInfo() const override;
};

// Builds the description of one property around a pointer to member, which both lambdas capture by
// value. They cast the object to Sample unchecked, so the result may be used only with Sample
// objects.
template <class Field>
TVexaPropInfo Prop(std::string name, TVexaPropKind kind, Field Sample::*field) {
    TVexaPropInfo info{std::move(name), kind};
    info.Set = [field](TVexaPublished& o, const TVexaPropValue& v) {
        static_cast<Sample&>(o).*field = std::get<Field>(v);
    };
    info.Get = [field](const TVexaPublished& o) -> TVexaPropValue {
        return static_cast<const Sample&>(o).*field;
    };
    return info;
}

// The static local is built on the first call, so every caller gets the same description. The
// order of the push_back calls is the order in which the property names are listed later.
const TVexaClassInfo& SampleClass() {
    static const TVexaClassInfo info = [] {
        TVexaClassInfo c;
        c.ClassName = "TSample";
        c.Properties.push_back(Prop("Count", TVexaPropKind::Integer, &Sample::Count));
        TVexaPropInfo small = Prop("Small", TVexaPropKind::Integer, &Sample::Small);
        // Limits the value to 0 to 255, so that assigning 300 can be tested as a range error.
        small.MinValue = 0;
        small.MaxValue = 255;
        c.Properties.push_back(small);
        TVexaPropInfo mode = Prop("Mode", TVexaPropKind::Enumeration, &Sample::Mode);
        // The field stores the index into these names: "True" becomes 1, and 1 is written back as
        // "True".
        mode.EnumNames = {"False", "True"};
        c.Properties.push_back(mode);
        c.Properties.push_back(Prop("Amount", TVexaPropKind::Float, &Sample::Amount));
        c.Properties.push_back(Prop("Name", TVexaPropKind::String, &Sample::Name));
        c.Factory = [] { return std::make_shared<Sample>(); };
        return c;
    }();
    return info;
}

// Defined down here because SampleClass needs the complete Sample type, while this method needs
// SampleClass.
const TVexaClassInfo& Sample::ClassInfo() const {
    return SampleClass();
}

// The cast is unchecked and fits only objects made by the factory in SampleClass.
Sample& AsSample(const std::shared_ptr<TVexaPublished>& object) {
    return static_cast<Sample&>(*object);
}

} // namespace

TEST(VexaCommonXmlBeanTest, ServiceSuccess) {
    // Blank codes count as success, but the comparison with "0" does not trim, so " 0" is a
    // failure.
    struct Case {
        const char* code;
        bool succeed;
    } cases[] = {{"", true}, {"  ", true}, {"0", true}, {"1", false}, {" 0", false}};
    for (const auto& c : cases) {
        TService service;
        service.ReplyCode = c.code;
        EXPECT_EQ(service.IsSucceed(), c.succeed) << "'" << c.code << "'";
    }
}

TEST(VexaCommonXmlBeanTest, ExtrasKeepEveryPair) {
    TUser user;
    user.SetNodeValue("cadn", "1");
    // Setting appends a pair even if the name exists in another case. Reading and deleting ignore
    // case and take the first match, so after one deletion the second value appears.
    user.SetNodeValue("CADN", "2");
    EXPECT_EQ(user.NodeValues.Count(), 2);
    EXPECT_EQ(user.GetNodeValue("cadn"), "1");
    EXPECT_TRUE(user.DeleteNodeValue("cadn"));
    EXPECT_EQ(user.GetNodeValue("cadn"), "2");
    EXPECT_FALSE(user.DeleteAttributeValue("x"));
    user.SetAttributeValue("a", "v");
    EXPECT_TRUE(user.ExistsAttribute("A"));
    EXPECT_FALSE(user.ExistsNode("a"));
}

TEST(VexaCommonXmlBeanTest, PropertiesAndGroups) {
    TItem item;
    item.AddProperty("Principal", "pID", "7");
    item.AddProperty("Principal", "loginName", "u");
    ASSERT_EQ(item.Entries.Count(), 1);
    // Two properties under the same group name share one entry, which holds a list instead of a
    // single property.
    auto* group = dynamic_cast<TStringList*>(item.Entries.Object(0).get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Count(), 2);

    TItem empty;
    // A numeric group name is stored as its decimal text.
    empty.AddProperty(0, "a", "1");
    EXPECT_EQ(empty.Entries.Key(0), "0");

    TItem two;
    two.AddProperty("p", "1");
    two.AddSubItem("s");
    // Position 5 lies beyond the two existing entries, so the property is appended at index 2.
    two.InsertProperty(5, "x", "1");
    EXPECT_EQ(two.Entries.Key(2), "x");
    two.InsertProperty(0, "first", "0");
    EXPECT_EQ(two.Entries.Key(0), "first");
    // The entries are now first, p, s, x. Sub items are not counted as properties, which leaves
    // three, and index 1 among them is p.
    EXPECT_EQ(two.PropertyCount(), 3);
    EXPECT_EQ(two.GetPropName(1), "p");

    TItem named;
    named.AddProperty("name", "v");
    // The second argument chooses whether case is ignored.
    EXPECT_EQ(named.GetProperty("NAME", true), "v");
    EXPECT_EQ(named.GetProperty("NAME", false), "");
    named.SetProperty("NAME", "w");
    EXPECT_EQ(named.GetProperty("NAME"), "w") << "SetProperty renames the property it finds";
    EXPECT_EQ(named.PropertyCount(), 1);
}

TEST(VexaCommonXmlBeanTest, SubItems) {
    TItem item;
    // The returned pointers are owned by the tree and stay valid only until the item is removed.
    TItem* first = item.AddSubItem();
    TItem* second = item.AddSubItem();
    TItem* third = item.AddSubItem();
    third->AddProperty("mark", "3");
    // Among items of the same name, the last one is removed. With true it is freed and null is
    // returned, so the pointer called third must not be used after this line.
    EXPECT_EQ(item.DeleteSubItem("item", true), nullptr);
    EXPECT_EQ(item.SubItemCount(), 2);
    EXPECT_EQ(item.GetSubItem(0), first);
    EXPECT_EQ(item.GetSubItem(1), second) << "the last of the three went";
    EXPECT_EQ(item.GetSubItem(5), nullptr);

    // kept for the caller: the removed item stays alive and whole
    const std::shared_ptr<TItem> kept = item.DeleteSubItem("item", false);
    ASSERT_EQ(kept.get(), second);
    EXPECT_EQ(kept->NodeName, "item");
    EXPECT_EQ(item.SubItemCount(), 1);
    EXPECT_EQ(item.DeleteSubItem("none", false), nullptr);

    auto keyedItems = std::make_shared<TItem>("other");
    // The entry has the key items, but its element is called other, so the search by element name
    // passes over it.
    item.Entries.Add("items", keyedItems);
    EXPECT_EQ(item.GetListItem(), nullptr) << "found by element name, not by key";
    item.AddSubItem("items");
    EXPECT_NE(item.GetListItem(), nullptr);

    EXPECT_THROW(item.InsertSubItem(99, "x"), std::out_of_range);
    EXPECT_THROW(item.DeleteSubItem(-1), std::out_of_range);
    // An index past the end is ignored when deleting, whereas a negative one throws, and inserting
    // past the end throws too.
    item.DeleteSubItem(99);
    // An empty element name falls back to item.
    item.AddItem("", "attr");
    EXPECT_EQ(item.GetSubItemByAttr("attr")->NodeName, "item");
}

TEST(VexaCommonXmlBeanTest, BeanOwnership) {
    TVexaCommonXmlBean bare(false);
    EXPECT_EQ(bare.Service, nullptr);
    EXPECT_EQ(bare.User, nullptr);

    std::weak_ptr<TResponse> watch;
    {
        TVexaCommonXmlBean bean(true);
        // Items and Response now own the same object, as they do after a reply has been parsed. It
        // must die only when both are gone.
        bean.Items = bean.Response;
        watch = bean.Response;
        TItem* user = bean.Response->AddSubItem("item");
        user->NameAttribute = "VexaUser";
        // The sub item was added before it had its name attribute. Entering it again under that
        // name makes the lookup by VexaUser work, so one object stands under two keys.
        bean.Response->Entries.Add("VexaUser", bean.Response->Entries.Object(0));
        user->AddProperty("userName", "u");
        EXPECT_EQ(bean.GetPropFromResponeItems("VexaUser", "userName")->Text, "u");
        EXPECT_EQ(bean.GetPropFromResponeItems(0, "userName")->Text, "u");
        EXPECT_EQ(bean.GetPropFromResponeItems("none", "userName"), nullptr);
        EXPECT_THROW(bean.GetPropFromResponeItems(9, "userName"), std::out_of_range);
    }
    EXPECT_TRUE(watch.expired()) << "the shared response is freed once, with the bean";
}

TEST(VexaCommonXmlBeanTest, TypedAssignment) {
    Sample sample;
    // The property name is matched without regard to case, and the fraction is cut off, not
    // rounded: 42.9 gives 42.
    SetVexaPropValue(sample, "count", "42.9");
    EXPECT_EQ(sample.Count, 42);
    EXPECT_THROW(SetVexaPropValue(sample, "Count", "abc"), rtl::EConvertError);
    EXPECT_THROW(SetVexaPropValue(sample, "Small", "300"), ERangeError);
    sample.Amount = 1.5;
    // Empty text leaves a float property as it was, instead of setting 0 or raising.
    SetVexaPropValue(sample, "Amount", "");
    EXPECT_EQ(sample.Amount, 1.5);
    SetVexaPropValue(sample, "Mode", "true");
    EXPECT_EQ(sample.Mode, 1);
    EXPECT_THROW(SetVexaPropValue(sample, "Mode", "maybe"), rtl::EConvertError);
    // An unknown property name is ignored silently.
    SetVexaPropValue(sample, "Missing", "x");
    EXPECT_TRUE(IsAPropExist(sample, "Count"));
    // This check is case-sensitive, unlike the assignment above.
    EXPECT_FALSE(IsAPropExist(sample, "count"));
    std::vector<std::string> names;
    GetClassProperties(SampleClass(), names);
    EXPECT_EQ(names, (std::vector<std::string>{"Count", "Small", "Mode", "Amount", "Name"}));
}

TEST(VexaCommonXmlBeanTest, ItemsToObjectsAndBack) {
    Sample source;
    source.Count = 3;
    source.Mode = 1;
    source.Amount = 2.5;
    source.Name = "名";
    TItem list;
    // Passing an object fills the new sub item with its properties as text.
    list.AddSubItem("row", "", &source);
    EXPECT_EQ(list.GetSubItem(0)->GetProperty("Mode"), "True");

    TItem* bad = list.AddSubItem("bad");
    // The blanks around the name are trimmed before matching. Without that, the name would count
    // as unknown and the bad value would raise no error.
    bad->AddProperty(" Count ", "x");
    bad->AddProperty("Name", "kept");
    // Converting the whole list raises on the bad value, while fetching the single node below
    // skips that property and still returns an object.
    EXPECT_THROW(list.GetItemsAsObjects(SampleClass()), rtl::EConvertError);
    auto partial = list.GetItemNodeAsObject("BAD", SampleClass());
    EXPECT_EQ(AsSample(partial).Name, "kept") << "one failed property does not stop the rest";

    auto objects = list.GetSubItemNodeAsObjects("row", SampleClass());
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(AsSample(objects[0]).Count, 3);
    EXPECT_EQ(AsSample(objects[0]).Amount, 2.5);
    EXPECT_EQ(AsSample(objects[0]).Name, "名");

    TItem flat;
    flat.SetAttributeValue("count", "8");
    flat.AddProperty("Count", "1");
    flat.AddProperty("Name", "n");
    auto object = flat.GetAsObject(SampleClass());
    EXPECT_EQ(AsSample(object).Count, 8) << "an extra attribute wins over a property";
    EXPECT_EQ(AsSample(object).Name, "n");
}
