/*
 * Checks that texts set through the localize helpers change language in place, without the widgets
 * being rebuilt. A helper stores the Chinese source text with the widget and shows its
 * translation; after the locale changes, refresh_widgets walks the tree under the root and
 * translates each source again. The locale is global, so the fixture sets it before and after each
 * test. The combo box tests add that the value behind a selection stays the source text whatever
 * is shown.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/localize.h"
#include "app/localized_combobox.h"
#include "app/scrollable_frame.h"
#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

class Localized : public ::testing::Test {
 protected:
  // Starts from Chinese, the language of the source texts, where shown text and source are the
  // same.
  void SetUp() override {
    testing::qapp();
    i18n::set_locale("zh_TW");
  }
  void TearDown() override { i18n::set_locale("zh_TW"); }

  // The locale alone changes no existing widget; the refresh of the tree is the second half of a
  // switch.
  void switch_to(const char* locale) {
    i18n::set_locale(locale);
    refresh_widgets(&root);
  }

  // Declared before the root widget, so the root and its children are destroyed first.
  testing::QAppGuard guard;
  QWidget root;
};

TEST_F(Localized, ALabelFollowsEveryLanguageWithoutBeingRebuilt) {
  auto* label = new QLabel(&root);
  set_text(label, "語言");
  EXPECT_EQ(label->text(), QStringLiteral("語言"));
  // Goes back to Chinese and then to English again. Translating from the shown text instead of the
  // stored source would fail at the second step, where "Language" would have to become "Wika".
  const std::pair<const char*, const char*> steps[] = {
      {"en", "Language"}, {"fil", "Wika"}, {"zh_TW", "語言"}, {"en", "Language"}};
  for (const auto& [locale, shown] : steps) {
    switch_to(locale);
    EXPECT_EQ(label->text(), QString::fromUtf8(shown)) << locale;
    EXPECT_EQ(text_source(label), "語言");
  }
  // Still a single label, so the refresh changed it rather than adding another.
  EXPECT_EQ(root.findChildren<QLabel*>().size(), 1);
}

TEST_F(Localized, ASpokenNameFollowsEveryLanguageAndLeavesTheShownValue) {
  auto* combo = new QComboBox(&root);
  combo->addItem(QStringLiteral("English"));
  set_accessible_name(combo, "語言");
  EXPECT_EQ(combo->accessibleName(), QStringLiteral("語言"));
  const std::pair<const char*, const char*> steps[] = {
      {"en", "Language"}, {"fil", "Wika"}, {"zh_TW", "語言"}};
  for (const auto& [locale, spoken] : steps) {
    switch_to(locale);
    EXPECT_EQ(combo->accessibleName(), QString::fromUtf8(spoken)) << locale;
    EXPECT_EQ(combo->currentText(), QStringLiteral("English")) << locale;
  }
  // Set without a refresh: a name given while Filipino is active has to be translated at once.
  i18n::set_locale("fil");
  auto* field = new QLineEdit(&root);
  set_accessible_name(field, "語言");
  EXPECT_EQ(field->accessibleName(), QStringLiteral("Wika"));
}

TEST_F(Localized, ANewWidgetIsTranslatedWhenCreated) {
  i18n::set_locale("en");
  auto* button = new QPushButton(&root);
  set_text(button, "登出");
  EXPECT_EQ(button->text(), QStringLiteral("Sign out"));
}

// Puts the label next to things a rebuild would lose: typed text, the cursor, a selected row and
// two scroll positions.
TEST_F(Localized, TypedTextSelectionAndScrollPositionSurviveASwitch) {
  auto* layout = new QVBoxLayout(&root);
  auto* label = new QLabel;
  set_text(label, "語言");
  auto* field = new QLineEdit;
  field->setText(QStringLiteral("語言"));  // typed by the member: never translated
  auto* list = new QListWidget;
  for (int i = 0; i < 50; ++i) list->addItem(QString("第 %1 位會員").arg(i));
  list->setCurrentRow(37);
  auto* frame =
      new ScrollableFrame(nullptr, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  auto* inner = new QVBoxLayout(frame->content());
  for (int i = 0; i < 40; ++i) inner->addWidget(new QLabel(QString::number(i)));
  layout->addWidget(label);
  layout->addWidget(field);
  layout->addWidget(list);
  layout->addWidget(frame);
  root.resize(500, 700);
  root.show();
  // The scroll range is 0 until the layout has run, and setValue() would then be clamped to 0.
  testing::wait_until([&] { return frame->vertical_bar()->maximum() > 0; });
  frame->vertical_bar()->setValue(frame->vertical_bar()->maximum() / 2);
  list->verticalScrollBar()->setValue(10);
  field->setFocus();
  field->setCursorPosition(1);
  const int frame_scroll = frame->vertical_bar()->value();

  switch_to("en");
  EXPECT_EQ(label->text(), QStringLiteral("Language"));
  EXPECT_EQ(field->text(), QStringLiteral("語言"));
  EXPECT_EQ(field->cursorPosition(), 1);
  EXPECT_EQ(list->currentRow(), 37);
  EXPECT_TRUE(list->item(37)->isSelected());
  EXPECT_EQ(list->verticalScrollBar()->value(), 10);
  EXPECT_EQ(frame->vertical_bar()->value(), frame_scroll);
  // Rules out an empty success, as a frame left at the top would keep its position in any case.
  EXPECT_GT(frame_scroll, 0);
}

TEST_F(Localized, TabsTitlesHeadingsAndEyebrowsAreRetranslated) {
  auto* tabs = new QTabWidget(&root);
  add_tab(tabs, new QWidget, "語言");
  // Added directly through Qt, so no source is stored for it and the refresh has to leave it
  // alone.
  tabs->addTab(new QWidget, QStringLiteral("untracked"));
  auto* table = new QTableWidget(1, 2, &root);
  set_heading(table, 1, "登出");
  auto* eyebrow = new QLabel(&root);
  // The upper case applies to the translation, not to the source, hence "LANGUAGE" after the
  // switch.
  set_text_upper(eyebrow, "語言");
  set_title(&root, "登出");

  switch_to("en");
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Language"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("untracked"));
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Sign out"));
  EXPECT_EQ(eyebrow->text(), QStringLiteral("LANGUAGE"));
  EXPECT_EQ(root.windowTitle(), QStringLiteral("Sign out"));
  switch_to("zh_TW");
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("登出"));
  EXPECT_EQ(root.windowTitle(), QStringLiteral("登出"));
}

TEST_F(Localized, LanguageSelectorShowsTheCurrentLanguage) {
  auto* combo = new QComboBox(&root);
  for (auto name : i18n::LANGUAGE_NAMES)
    combo->addItem(QString::fromUtf8(name.data(), name.size()));
  // Marks the box so that a refresh selects the entry of the current language; its items are the
  // languages' own names and stay untranslated.
  mark_language_selector(combo);
  switch_to("fil");
  EXPECT_EQ(combo->currentText(), QStringLiteral("Filipino (Tagalog)"));
  switch_to("zh_TW");
  EXPECT_EQ(combo->currentText(), QStringLiteral("繁體中文"));
}

TEST_F(Localized, ButtonTextsKeepALiteralAmpersand) {
  auto* button = new QPushButton(&root);
  // Qt reads a single ampersand in a button text as a shortcut mark and hides it, so the helper
  // doubles it.
  set_text(button, "Q&A");
  EXPECT_EQ(button->text(), QStringLiteral("Q&&A"));
}

TEST_F(Localized, ComboboxKeepsItsSourceValueWhileShowingTranslations) {
  auto* combo = new LocalizedCombobox(&root, {"週一", "週二"});
  EXPECT_EQ(combo->get(), "週一");
  switch_to("en");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Monday"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("Tuesday"));
  std::string changed;
  combo->on_change = [&](const std::string& value) { changed = value; };
  combo->setCurrentIndex(1);
  // Qt sends this signal only for a choice made by the user, not for setCurrentIndex(), so the
  // test sends it itself to trigger on_change.
  emit combo->textActivated(combo->currentText());
  EXPECT_EQ(combo->get(), "週二");
  EXPECT_EQ(changed, "週二");
  switch_to("fil");
  EXPECT_EQ(combo->currentText(), QStringLiteral("Martes"));
  EXPECT_EQ(combo->get(), "週二");
}

TEST_F(Localized, ComboboxShowsAValueStoredInAnotherLanguageInTheCurrentOne) {
  i18n::set_locale("fil");
  auto* combo = new LocalizedCombobox(&root, {"週一", "週二"});
  // The English word is matched to its source entry, so the box shows "Martes" and get() gives the
  // Chinese value after the choice.
  combo->set("Tuesday");
  EXPECT_EQ(combo->currentText(), QStringLiteral("Martes"));
  emit combo->textActivated(combo->currentText());
  EXPECT_EQ(combo->get(), "週二");
}

TEST_F(Localized, ComboboxShowsUntranslatedValuesAsTheyAreAndCapsItsWidth) {
  i18n::set_locale("en");
  const std::string long_name(60, 'x');
  // The third argument lists values to show as they are, so the first item stays Chinese under
  // English. The fourth is the least width in characters: the 60-character name is capped at 42,
  // and the single short item below is raised to 10.
  auto* combo = new LocalizedCombobox(&root, {"週一", long_name}, {"週一"}, 10);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("週一"));
  EXPECT_EQ(combo->minimumContentsLength(), 42);
  auto* narrow = new LocalizedCombobox(&root, {"週一"}, {}, 10);
  EXPECT_EQ(narrow->minimumContentsLength(), 10);
}

}  // namespace
}  // namespace kestrano::app
