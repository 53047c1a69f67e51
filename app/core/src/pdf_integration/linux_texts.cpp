/*
 * Holds the Linux desktop texts for PDF integration as a constant table, one row per text and one
 * column per language. A lookup turns the text's enumerator into the row and the resolved language
 * into the column. Both are used as plain positions, so the order of the table is part of its
 * contract with LinuxPdfText and i18n::catalog_index. The returned views point to string literals
 * and stay valid for the whole run.
 */
#include "tunsel-app/pdf_integration/linux_texts.h"

#include <array>

namespace tunsel::app {
namespace {

using Row = std::array<std::string_view, 7>;  // en, pl, uk, de, cs, sk, fr

// Rows follow the numeric values of LinuxPdfText, so a new text needs its row at the matching
// position and a larger array size. Long texts are split into adjacent literals that the compiler
// joins: a comma inside a text would shift the later languages by one column, and a missing comma
// between two languages would merge them and leave the last column empty. No text has
// placeholders, so callers can show it as it is.
constexpr std::array<Row, 5> kTexts{{
    {"PDF files on this desktop", "Pliki PDF na tym pulpicie", "Файли PDF на цьому робочому столі",
     "PDF-Dateien auf diesem Desktop", "Soubory PDF v tomto prostředí",
     "Súbory PDF v tomto prostredí", "Fichiers PDF sur ce bureau"},
    {"Add Tunsel to Open with for PDF files. You can also make it the desktop's default "
     "application for PDF files.",
     "Dodaj Tunsel do menu „Otwórz za pomocą” dla plików PDF. Możesz też ustawić go jako "
     "domyślną aplikację pulpitu dla plików PDF.",
     "Додайте Tunsel до меню «Відкрити за допомогою» для файлів PDF. Також можна зробити його "
     "типовою програмою робочого столу для файлів PDF.",
     "Fügt Tunsel zu „Öffnen mit“ für PDF-Dateien hinzu. Sie können es auch zur "
     "Standardanwendung des Desktops für PDF-Dateien machen.",
     "Přidá Tunsel do nabídky „Otevřít pomocí“ pro soubory PDF. Můžete jej také nastavit jako "
     "výchozí aplikaci prostředí pro soubory PDF.",
     "Pridá Tunsel do ponuky „Otvoriť pomocou“ pre súbory PDF. Môžete ho tiež nastaviť ako "
     "predvolenú aplikáciu prostredia pre súbory PDF.",
     "Ajoute Tunsel à « Ouvrir avec » pour les fichiers PDF. Vous pouvez aussi en faire "
     "l'application par défaut du bureau pour les fichiers PDF."},
    {"File managers list Tunsel under Open with once the integration is enabled.",
     "Menedżery plików pokazują Tunsel w menu „Otwórz za pomocą”, gdy integracja jest "
     "włączona.",
     "Файлові менеджери показують Tunsel у меню «Відкрити за допомогою», коли інтеграцію "
     "увімкнено.",
     "Dateimanager zeigen Tunsel unter „Öffnen mit“, sobald die Integration aktiviert ist.",
     "Správci souborů nabízejí Tunsel v nabídce „Otevřít pomocí“, jakmile je integrace "
     "zapnutá.",
     "Správcovia súborov ponúkajú Tunsel v ponuke „Otvoriť pomocou“, keď je integrácia "
     "zapnutá.",
     "Les gestionnaires de fichiers proposent Tunsel dans « Ouvrir avec » une fois "
     "l'intégration activée."},
    {"Tunsel is now the default application for PDF files.",
     "Tunsel jest teraz domyślną aplikacją dla plików PDF.",
     "Tunsel тепер типова програма для файлів PDF.",
     "Tunsel ist jetzt die Standardanwendung für PDF-Dateien.",
     "Tunsel je nyní výchozí aplikací pro soubory PDF.",
     "Tunsel je teraz predvolenou aplikáciou pre súbory PDF.",
     "Tunsel est désormais l'application par défaut pour les fichiers PDF."},
    {"Tunsel is your default application for PDF files. Choose another one in the desktop's "
     "settings first.",
     "Tunsel jest Twoją domyślną aplikacją dla plików PDF. Najpierw wybierz inną w ustawieniach "
     "pulpitu.",
     "Tunsel — ваша типова програма для файлів PDF. Спершу виберіть іншу в налаштуваннях "
     "робочого столу.",
     "Tunsel ist Ihre Standardanwendung für PDF-Dateien. Wählen Sie zuerst in den "
     "Einstellungen des Desktops eine andere.",
     "Tunsel je vaše výchozí aplikace pro soubory PDF. Nejprve v nastavení prostředí vyberte "
     "jinou.",
     "Tunsel je vaša predvolená aplikácia pre súbory PDF. Najprv v nastaveniach prostredia "
     "vyberte inú.",
     "Tunsel est votre application par défaut pour les fichiers PDF. Choisissez-en d'abord une "
     "autre dans les paramètres du bureau."},
}};

}  // namespace

// The language is resolved before it becomes an index, so the column comes from what
// resolve_language() returns and not from the raw setting. For example, text value 3 with catalog
// index 3 gives the German "Tunsel ist jetzt die Standardanwendung für PDF-Dateien."
std::string_view linux_pdf_text(LinuxPdfText text, Language language) {
  // std::array's operator[] does no range check, so both indexes must be in range: 0 to 4 for the
  // row and 0 to 6 for the column.
  return kTexts[static_cast<std::size_t>(text)]
               [i18n::catalog_index(i18n::resolve_language(language))];
}

}  // namespace tunsel::app
