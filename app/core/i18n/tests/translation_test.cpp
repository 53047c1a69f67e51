/*
 * Tests the embedded catalogues, the lookup and the placeholder filling. Some rows are compared
 * word for word, while a walk over all keys checks each catalogue for gaps, duplicates and
 * differing placeholders. The global allocation functions are replaced for the whole test program,
 * so that one test can compare the counter before and after a series of lookups. The expected
 * texts are UTF-8 and compare byte for byte.
 */
#include "tunsel-i18n/translation.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

// The replacement below pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Counts allocations of this test program, to show that a lookup makes none.
std::atomic<long> g_allocations{0};
}  // namespace

// malloc may return null for a size of 0, which would look like a failure here, so at least one
// byte is requested. The counter is atomic because any thread of the program may allocate.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both the plain and the sized delete
// must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tunsel::i18n {
namespace {

using L = Language;

TEST(Catalogues, HoldTheTellingRowsVerbatim) {
  const struct {
    std::string_view key;
    std::string_view pl, uk, de, cs, sk, fr;
  } rows[] = {
      {"Settings", "Ustawienia", "Налаштування", "Einstellungen", "Nastavení", "Nastavenia",
       "Paramètres"},
      {"System", "System", "Системна", "System", "Systém", "Systém", "Système"},
      {"Cannot save settings file {0}: {1}", "Nie można zapisać pliku ustawień {0}: {1}",
       "Не вдалося зберегти файл налаштувань {0}: {1}",
       "Einstellungsdatei {0} kann nicht gespeichert werden: {1}",
       "Nelze uložit soubor nastavení {0}: {1}", "Nedá sa uložiť súbor nastavení {0}: {1}",
       "Impossible d'enregistrer le fichier de paramètres {0} : {1}"},
      {"Open with Tunsel", "Otwórz w Tunsel", "Відкрити у Tunsel", "Mit Tunsel öffnen",
       "Otevřít v Tunsel", "Otvoriť v Tunsel", "Ouvrir avec Tunsel"},
      {"Page {0}", "Strona {0}", "Сторінка {0}", "Seite {0}", "Stránka {0}", "Strana {0}",
       "Page {0}"},
      {" · page {0} of {1}", " · strona {0} z {1}", " · сторінка {0} з {1}", " · Seite {0} von {1}",
       " · stránka {0} z {1}", " · strana {0} z {1}", " · page {0} sur {1}"},
      {"offset", "offset", "офсетний", "Offset", "ofset", "ofset", "offset"},
      {"Export cancelled. Completed pages kept: {0} / {1}.",
       "Eksport anulowano. Zachowane gotowe strony: {0} / {1}.",
       "Експорт скасовано. Збережено готових сторінок: {0} / {1}.",
       "Export abgebrochen. Fertige Seiten behalten: {0} / {1}.",
       "Export byl zrušen. Dokončené stránky zachovány: {0} / {1}.",
       "Export bol zrušený. Dokončené strany zachované: {0} / {1}.",
       "Export annulé. Pages terminées conservées : {0} / {1}."},
      {"PDF document", "Dokument PDF", "Документ PDF", "PDF-Dokument", "Dokument PDF",
       "Dokument PDF", "Document PDF"},
  };
  for (const auto& row : rows) {
    // The rows have no English column, because the English text is the key itself.
    EXPECT_EQ(lookup_translation(L::English, row.key), row.key);
    EXPECT_EQ(lookup_translation(L::Polish, row.key), row.pl);
    EXPECT_EQ(lookup_translation(L::Ukrainian, row.key), row.uk);
    EXPECT_EQ(lookup_translation(L::German, row.key), row.de);
    EXPECT_EQ(lookup_translation(L::Czech, row.key), row.cs);
    EXPECT_EQ(lookup_translation(L::Slovak, row.key), row.sk);
    EXPECT_EQ(lookup_translation(L::French, row.key), row.fr);
  }
}

TEST(Catalogues, EveryKeyIsFoundInEveryLanguageWithItsPlaceholders) {
  ASSERT_GT(catalog_key_count(), 0u);
  // Matches the same forms as the filling code: digits with at most one leading plus. Other brace
  // texts are left out of the comparison.
  const std::regex placeholder(R"(\{\+?[0-9]+\})");
  // Joins the placeholders in order of appearance, so "Cannot save settings file {0}: {1}" gives
  // "{0}{1}". A translation that drops, repeats or reorders a placeholder therefore fails, even if
  // its numbers are valid.
  const auto placeholders = [&](std::string_view text) {
    std::string s(text), out;
    for (std::sregex_iterator it(s.begin(), s.end(), placeholder), end; it != end; ++it) {
      out += it->str();
    }
    return out;
  };
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < catalog_key_count(); ++i) {
    // This copy has its own memory, which gives the pointer check below its meaning: a miss would
    // return a view of this very string.
    const std::string key(catalog_key(i));
    // insert reports false for a text already in the set. The set may hold views because the
    // catalogue texts live as long as the program.
    EXPECT_TRUE(seen.insert(catalog_key(i)).second) << key;
    EXPECT_EQ(lookup_translation(L::English, key), key);
    for (Language language : kCatalogLanguages) {
      const std::string_view text = lookup_translation(language, key);
      EXPECT_FALSE(text.empty()) << key;
      // Found in the catalogue, not handed back: the result never points into the argument.
      EXPECT_NE(text.data(), key.data()) << key;
      EXPECT_EQ(placeholders(text), placeholders(key)) << language_code(language) << ": " << key;
    }
  }
  // The index just past the last key gives an empty text instead of reading beyond the table.
  EXPECT_EQ(catalog_key(catalog_key_count()), "");
}

TEST(Lookup, MissesGiveTheEnglishTextAndCompareExactly) {
  const std::string missing = "No such text {0}";
  // Compares addresses, not characters: a miss returns a view of the argument itself.
  EXPECT_EQ(lookup_translation(L::Polish, missing).data(), missing.data());
  // A different case and a trailing space each make a miss, and the argument comes back unchanged.
  EXPECT_EQ(lookup_translation(L::German, "settings"), "settings");
  EXPECT_EQ(lookup_translation(L::German, "Settings "), "Settings ");
  // The leading space belongs to the key: with it the text is found, and without it, on the next
  // line, it is not.
  EXPECT_EQ(lookup_translation(L::German, " · page {0}"), " · Seite {0}");
  EXPECT_EQ(lookup_translation(L::German, "· page {0}"), "· page {0}");
  EXPECT_EQ(lookup_translation_owned(L::French, "Settings"), "Paramètres");
}

TEST(Lookup, AllocatesNothing) {
  // Constructing these strings may allocate, so they must exist before the counter is read.
  const std::string keys[] = {"Settings",
                              "Left {0} mm · leading {1} mm\nGutters {2} × {3} mm · "
                              "top edge feeds first",
                              "not a key"};
  // The first use of "system" finds the language once per process; that may allocate.
  lookup_translation(L::System, "Settings");
  const long before = g_allocations.load();
  // Adds up the lengths so that the lookups' results are used and can be checked at the end.
  std::size_t total = 0;
  for (int round = 0; round < 100; ++round) {
    for (const std::string& key : keys) {
      for (Language language : kCatalogLanguages) total += lookup_translation(language, key).size();
      // By now the system language is already known, so resolving `System` only reads the kept
      // value.
      total += lookup_translation(L::System, key).size();
    }
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_GT(total, 0u);
}

TEST(Translate, FillsPlaceholdersByTheBraceRules) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> args;
    std::string_view expected;
  } cases[] = {
      {"{}", {"x"}, "{}"},
      {"{{0}}", {"x"}, "{x}"},
      {"{+0}", {"x"}, "x"},
      {"{-0}", {"x"}, "{-0}"},
      {"{ 0}", {"x"}, "{ 0}"},
      {"{0 }", {"x"}, "{0 }"},
      {"{++0}", {"x"}, "{++0}"},
      {"{1}", {"x"}, "{1}"},
      {"{0}{0}-{2}", {"a", "b", "c"}, "aa-c"},
      {"no braces", {"a"}, "no braces"},
      {"open { only", {"a"}, "open { only"},
      {"tail {", {}, "tail {"},
      {"{0}", {"{1}"}, "{1}"},
      {"{1}{0}", {"a", "{0}"}, "{0}a"},
      {"{99999999999999999999999}", {"a"}, "{99999999999999999999999}"},
      {"{00}", {"a"}, "a"},
  };
  // In "{0}{0}-{2}" an argument may be used twice and another not at all: "b" is simply left out,
  // giving "aa-c". "{1}{0}" with "a" and "{0}" gives "{0}a", since the inserted "{0}" is not
  // filled in turn. The 23-digit number does not fit size_t and so stays as written.
  for (const auto& c : cases) {
    EXPECT_EQ(fill_placeholders(c.text, c.args), c.expected) << c.text;
  }
}

TEST(Translate, LooksUpTheTemplateThenFills) {
  // Without arguments even number 0 is past the end, so the translated template keeps its
  // placeholder.
  EXPECT_EQ(translate(L::Polish, "Page {0}"), "Strona {0}");
  EXPECT_EQ(translate(L::German, "Page {0}", {"7"}), "Seite 7");
  EXPECT_EQ(translate(L::French, "Cannot save settings file {0}: {1}", {"/a/b.json", "denied"}),
            "Impossible d'enregistrer le fichier de paramètres /a/b.json : denied");
  // A template without an entry is still filled, on its English text.
  EXPECT_EQ(translate(L::Czech, "Not in any catalogue: {0}", {"x"}), "Not in any catalogue: x");
  // Owned strings take the overload for spans of std::string, while the braced literals above take
  // the one for initializer lists.
  const std::vector<std::string> owned{"3", "10"};
  EXPECT_EQ(translate(L::Ukrainian, " · page {0} of {1}", owned), " · сторінка 3 з 10");
}

}  // namespace
}  // namespace tunsel::i18n
