// New resource names, the neutral graphics state, resources pruned after text to curves, and
// the names that operations use.
#include "tunsel-pdf/content/resource_entries.h"

#include <initializer_list>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/resource_names.h"

namespace tunsel::pdf {
namespace {

// References here carry generation 0, so the expected texts read "1 0 R", "57 0 R" and so on.
ContentObject ref(std::uint32_t number) { return ContentObject{ContentReference{number, 0}}; }
ContentObject dict(std::initializer_list<ContentEntry> entries) {
  return ContentObject{ContentDict(entries)};
}

// Objects by number; new ones from 100 up.
class FakeDocument : public ResourceDocument {
 public:
  void set(std::uint32_t number, ContentObject object) { objects_[number] = std::move(object); }
  // Follows at most one reference and takes a direct value as it is. A number that was not stored
  // and an object that is no dictionary both fail with "invalid-pdf", the code that the failure
  // cases below expect.
  EditResult<ContentDict> dictionary(const ContentObject& value) const override {
    const ContentObject* object = &value;
    if (const auto* reference = std::get_if<ContentReference>(&value.value)) {
      auto it = objects_.find(reference->number);
      if (it == objects_.end()) return edit_failure("invalid-pdf", "object ID missing");
      object = &it->second;
    }
    if (const ContentDict* dict = object->dict()) return *dict;
    return edit_failure("invalid-pdf", "object has wrong type");
  }
  // Hands out numbers upwards from 100, above those the tests set themselves, so a test knows that
  // the first added object is 100.
  ContentReference add_object(ContentObject object) override {
    const std::uint32_t number = next_++;
    objects_[number] = std::move(object);
    return ContentReference{number, 0};
  }
  // Looks the number up with at(), which throws for an unknown number: a test that expects an
  // added object fails when none was added.
  std::string text(std::uint32_t number) const {
    std::string out;
    EXPECT_TRUE(append_content_object(out, objects_.at(number)));
    return out;
  }

 private:
  std::map<std::uint32_t, ContentObject> objects_;
  std::uint32_t next_ = 100;
};

// The text keeps the order of the entries, so comparing it checks where an entry was put as well
// as its value.
std::string text_of(const ContentDict& dict) {
  std::string out;
  EXPECT_TRUE(append_content_object(out, ContentObject{dict}));
  return out;
}

TEST(ResourceEntries, NewNamesTakeTheFirstFreeCounter) {
  FakeDocument document;
  document.set(7, dict({{"Im0", ref(3)}}));
  document.set(8, ContentObject{ContentArray{content_int(1)}});
  struct Case {
    ContentObject resources;
    std::string name;
    std::string after;
  };
  // A new name is "Tunsel", the object number and a counter. With Tunsel57_0 and Tunsel57_1 taken,
  // the first free one is Tunsel57_2. Without an XObject entry, one is appended after Font. An
  // XObject entry that is a reference (object 7) is replaced in its place by a direct dictionary
  // that keeps Im0 and gains the new name.
  const Case cases[] = {
      {dict({{"XObject", dict({{"Tunsel57_0", ref(1)}, {"Tunsel57_1", ref(2)}})}}), "Tunsel57_2",
       "<</XObject <</Tunsel57_0 1 0 R/Tunsel57_1 2 0 R/Tunsel57_2 57 0 R>>>>"},
      {dict({{"Font", dict({})}}), "Tunsel57_0", "<</Font <<>>/XObject <</Tunsel57_0 57 0 R>>>>"},
      {dict({{"XObject", ref(7)}, {"Font", dict({})}}), "Tunsel57_0",
       "<</XObject <</Im0 3 0 R/Tunsel57_0 57 0 R>>/Font <<>>>>"},
  };
  // The call edits the dictionary in place, so each case works on its own copy.
  for (const Case& c : cases) {
    ContentDict resources = *c.resources.dict();
    EXPECT_EQ(add_resource_reference(resources, "XObject", document, {57, 0}), c.name);
    EXPECT_EQ(text_of(resources), c.after);
  }
  // Object 8 is an array, not a dictionary. The call must fail and leave the resources as they
  // were, without a half-made entry.
  ContentDict broken{{"XObject", ref(8)}};
  auto failed = add_resource_reference(broken, "XObject", document, {57, 0});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "invalid-pdf");
  EXPECT_EQ(text_of(broken), "<</XObject 8 0 R>>");
}

TEST(ResourceEntries, NeutralGraphicsState) {
  EXPECT_EQ(text_of(neutral_extgstate()), "<</ca 1/CA 1/BM /Normal/SMask /None>>");
}

TEST(ResourceEntries, TextResourcesKeepOnlyWhatTheContentUses) {
  FakeDocument document;
  // Of the three states the content uses GS2 and GS3, so GS9 goes. GS2 has no Font and keeps its
  // reference to object 21. GS3 sets a font, so it is replaced by a copy without that entry, added
  // as object 100.
  document.set(20, dict({{"GS2", ref(21)}, {"GS3", ref(22)}, {"GS9", ref(23)}}));
  document.set(21, dict({{"LW", content_int(2)}}));
  document.set(22, dict({{"Font", ContentObject{ContentArray{ref(5), content_int(12)}}},
                         {"CA", content_real(0.5f)}}));
  ContentDict resources{{"Font", dict({{"F1", ref(4)}})},
                        {"XObject", dict({{"Fm1", ref(8)}, {"Fm2", ref(9)}})},
                        {"ExtGState", ref(20)},
                        {"ColorSpace", dict({{"CS0", ref(6)}})},
                        {"Pattern", dict({{"P1", ref(10)}, {"P2", ref(11)}})}};
  // Uses one form, one color space and one pattern, so Fm2 and P2 are dropped. The number before
  // SCN names no pattern, and no operator here selects a font, so the whole Font entry disappears.
  auto operations = parse_page_content("/GS2 gs /GS3 gs /Fm1 Do /CS0 cs /P1 scn 0.5 SCN");
  ASSERT_TRUE(operations);
  ASSERT_TRUE(rewrite_text_resources(document, resources, *operations));
  EXPECT_EQ(text_of(resources),
            "<</XObject <</Fm1 8 0 R>>/ExtGState <</GS2 21 0 R/GS3 100 0 R>>"
            "/ColorSpace <</CS0 6 0 R>>/Pattern <</P1 10 0 R>>>>");
  EXPECT_EQ(document.text(100), "<</CA 0.5>>");

  // GS1 is used, but object 30 was never stored, so the lookup fails and the error is passed on.
  ContentDict broken{{"ExtGState", dict({{"GS1", ref(30)}})}};
  auto uses_missing = parse_page_content("/GS1 gs");
  auto failed = rewrite_text_resources(document, broken, *uses_missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "invalid-pdf");
}

TEST(ResourceNames, NamesUsedByOperations) {
  auto operations = parse_page_content("/Im1 Do /Im1 Do /Fm0 Do 0.5 scn /P1 scn (x) Do Do");
  ASSERT_TRUE(operations);
  // Names come back sorted and without duplicates: Im1 is used twice and first, yet Fm0 leads and
  // Im1 appears once. A string operand and a Do without operands add nothing.
  EXPECT_EQ(operation_resource_names(*operations, {"Do"}, NameOperand::First),
            (std::vector<std::string>{"Fm0", "Im1"}));
  // The pattern name is the last operand of scn, after any color components; a plain number such
  // as 0.5 is passed over.
  EXPECT_EQ(operation_resource_names(*operations, {"scn", "SCN"}, NameOperand::Last),
            (std::vector<std::string>{"P1"}));
  const ContentObject number = content_int(3);
  const ContentObject name = content_name("GS1");
  EXPECT_EQ(resource_name_operand(&name), "GS1");
  // A wrong type and an absent operand give the same error. The cast is needed because the
  // elements of a braced list in a range-for must share one type.
  for (const ContentObject* operand : {&number, static_cast<const ContentObject*>(nullptr)}) {
    auto missing = resource_name_operand(operand);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (PdfEditError{"unsupported-content", "Missing PDF resource name."}));
  }
}

}  // namespace
}  // namespace tunsel::pdf
