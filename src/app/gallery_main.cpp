// kestrano-gallery DIR: renders every screen in every language into DIR/<screen>.<locale>.png
// at 1440 x 900, without a display (the offscreen platform is used when none is set).
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/bni_app.h"
#include "app/practice_simulator.h"
#include "app/desktop_ui.h"
#include "app/gallery_automation.h"
#include "app/gallery_task_screens.h"
#include "app/gallery_workspace.h"
#include "app/idle_agent_parts.h"
#include "app/language_chooser.h"
#include "app/localize.h"
#include "app/navigator.h"
#include "app/remote_screens.h"
#include "app/settings.h"
#include "app/thank_you_workspace.h"
#include "app/update_dialogs.h"
#include "i18n/translator.h"
#include "remote/errors.h"
#include "secrets/vault.h"

namespace {

using namespace kestrano;

// Fifteen rounds of 20 ms give at least 300 ms. Events are handled between the sleeps, so timers
// and repaints that one round sets off can still finish in a later one.
void settle() {
  for (int i = 0; i < 15; ++i) {
    QApplication::processEvents();
    QThread::msleep(20);
  }
}

using app::IdleRelay;
using app::NoJobs;

// Enrolled, enabled and connected, with a pairing code and a self-check result, all without
// a network.
void fake_remote(app::RemoteControl& remote) {
  // The hooks are replaced before the agent is started at the end of this function, so that the
  // start uses this made-up device and the idle relay.
  remote.host().load_state = [] {
    return remote::DeviceState{"https://relay.example/api", "3f6c2a91-7d4e-4b8a-9c15-2e7f0d6b8a43",
                               "gallery-token", "A1B2-C3D4-E5F6-0718", "", ""};
  };
  remote.host().agent_factory = [](const remote::DeviceState& state) {
    return std::make_shared<remote::RemoteAgent>(state, std::make_shared<NoJobs>(),
                                                 std::make_shared<IdleRelay>());
  };
  // One row for each status, ok, warn and fail, so that a single picture of the self-check shows
  // all three. The argument is ignored.
  remote.run_diagnose = [](const std::string&) {
    return remote::Json::array(
        {{{"key", "email"}, {"title", "BNI 登入 Email"}, {"status", "ok"}, {"detail", "member@example.com"}},
         {{"key", "claimed"}, {"title", "手機是否已配對"}, {"status", "warn"},
          {"detail", "還沒有手機認領這台電腦。請按「產生新配對碼」，在手機控制台輸入該配對碼。"}},
         {{"key", "server"}, {"title", "中控伺服器連線"}, {"status", "fail"},
          {"detail", "連不上中控伺服器：timeout。請檢查網路或防火牆。"}}});
  };
  // Stored before the next call, which starts the agent only when remote control is enabled.
  remote.persist_remote_config({{"enabled", true}});
  remote.start_remote_agent_if_enabled();
  remote.set_pairing_code("482913", "2026-12-16T10:10:00+00:00");
}

// Writes the pictures into one folder and counts those that could not be written. shoot() and
// shoot_image() switch a living screen through the languages, shoot_each() builds a new widget for
// each one, and save() leaves the language to a caller that runs its own loop.
class Gallery {
 public:
  explicit Gallery(QString dir) : dir_(std::move(dir)) {}

  // Renders `widget` once per language; the screen is built once and switched live.
  void shoot(QWidget* widget, const std::string& screen, const std::function<void()>& adapt) {
    // The widget is grabbed anew on each call, after the language switch, so it must stay alive
    // until shoot_image returns.
    shoot_image([widget] { return widget->grab(); }, screen, adapt);
  }

  // The same with the picture `grab` makes of the screen.
  void shoot_image(const std::function<QPixmap()>& grab, const std::string& screen,
                   const std::function<void()>& adapt) {
    // The order matters: the texts change first, the layout settles around their new lengths, and
    // only then does `adapt` run, with a second wait for its own changes. `adapt` may be empty.
    for (std::string_view locale : i18n::SUPPORTED_LOCALES) {
      i18n::set_locale(locale);
      app::refresh_all_windows();
      settle();
      if (adapt) adapt();
      settle();
      save_image(grab(), screen, locale);
    }
    i18n::set_locale("zh_TW");
    app::refresh_all_windows();
  }

  void save(QWidget* widget, const std::string& screen, std::string_view locale) {
    save_image(widget->grab(), screen, locale);
  }

  void save_image(const QPixmap& picture, const std::string& screen, std::string_view locale) {
    // For example, screen "sign-in" in zh_TW becomes DIR/sign-in.zh_TW.png.
    const QString file = dir_ + "/" + app::qs(screen + "." + std::string(locale) + ".png");
    // A failed write is counted rather than thrown, so the remaining pictures are still made; main
    // turns the count into its exit code.
    if (!picture.save(file)) {
      std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
      failures_++;
    } else {
      std::printf("%s\n", file.toLocal8Bit().constData());
    }
  }

  // A widget rebuilt for every language (texts made outside the widget hooks).
  void shoot_each(const std::string& screen, const std::function<QWidget*()>& build) {
    // The locale is set before `build` runs, so texts composed during construction come out in
    // that language. The loop owns the returned widget and deletes it, so `build` must return a
    // new one each time.
    for (std::string_view locale : i18n::SUPPORTED_LOCALES) {
      i18n::set_locale(locale);
      QWidget* widget = build();
      widget->show();
      settle();
      save(widget, screen, locale);
      delete widget;
    }
    i18n::set_locale("zh_TW");
  }

  int failures() const { return failures_; }

 private:
  QString dir_;
  int failures_ = 0;
};

}  // namespace

// A practice run: its sign-in screen with the filled-in account, and its dashboard.
void shoot_practice(Gallery& gallery, const std::filesystem::path& config) {
  // Declared before the shell, which keeps a pointer to it through its options, and so destroyed
  // after it.
  app::PracticeSimulator simulator;
  std::string error;
  if (!simulator.start(error)) {
    std::fprintf(stderr, "practice screens skipped: %s\n", error.c_str());
    return;
  }
  auto* root = new QWidget;
  root->setObjectName(QStringLiteral("root"));
  root->setAttribute(Qt::WA_StyledBackground, true);
  {
    // The inner scope ends the shell's life while its root widget still exists; root is deleted
    // only afterwards.
    app::BNIApp shell(root, config, {},
                      app::BNIAppOptions{.check_updates_at_start = false, .practice = &simulator});
    // Qt does not let a widget be smaller than its minimum size, so any minimum set while the
    // shell was built is cleared before the 1440 x 900 geometry is applied.
    root->setMinimumSize(0, 0);
    root->setGeometry(0, 0, 1440, 900);
    root->show();
    auto adapt = [&shell] { shell.adapt_labels(); };
    gallery.shoot(root, "practice-sign-in", adapt);
    shell.settings().set_session_email(app::PRACTICE_EMAIL);
    shell.host().state().wizard_offered = true;
    shell.pages().show_dashboard();
    settle();
    gallery.shoot(root, "practice-dashboard", adapt);
  }
  delete root;
}

// Returns 2 for a wrong number of arguments, 1 when the folder cannot be created or the gallery
// counted a failed picture, and 0 otherwise. The screens share one shell and build on each other's
// state, so their order matters: sign-in comes before the session e-mail is set, for instance.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrano-gallery DIR\n");
    return 2;
  }
  // Has to happen before the QApplication is constructed, because Qt chooses its platform plugin
  // there. A value that is already set is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  // Deleted with its contents when main returns. It is declared before the shell, so it outlives
  // it.
  QTemporaryDir data;
  // The vault and every data file stay in the throw-away folder.
  setenv("XDG_CONFIG_HOME", data.path().toLocal8Bit().constData(), 1);
  // Keeps a value inherited from the environment from affecting the password stored further down.
  unsetenv("BNI_REMOTE_DISABLE_VAULT");
  const std::filesystem::path config = data.filePath("config.yaml").toStdString();
  app::configure_desktop_style(application);
  Gallery gallery(dir);

  // The chooser gets its language through the constructor, so each language needs a new one and
  // the global locale stays as it is.
  for (std::string_view locale : i18n::SUPPORTED_LOCALES) {
    app::LanguageChooser chooser(data.filePath("chooser.yaml").toStdString(), std::string(locale));
    chooser.show();
    settle();
    chooser.grab().save(dir + "/" + app::qs("language-chooser." + std::string(locale) + ".png"));
  }

  auto* root = new QWidget;
  root->setObjectName(QStringLiteral("root"));
  root->setAttribute(Qt::WA_StyledBackground, true);
  app::BNIApp shell(root, config, {}, app::BNIAppOptions{.check_updates_at_start = false});
  app::prepare_gallery_automation(shell);
  root->setMinimumSize(0, 0);
  root->setGeometry(0, 0, 1440, 900);
  root->show();
  auto adapt = [&shell] { shell.adapt_labels(); };
  gallery.shoot(root, "sign-in", adapt);

  // A remembered password: both boxes ticked, the field masked.
  root->findChild<QLineEdit*>(QStringLiteral("emailEdit"))->setText("member@example.com");
  root->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText("remembered-pw");
  root->findChild<QCheckBox*>(QStringLiteral("rememberPasswordCheck"))->setChecked(true);
  root->findChild<QCheckBox*>(QStringLiteral("autoLoginStartupCheck"))->setChecked(true);
  gallery.shoot(root, "sign-in-remembered", adapt);

  // Stands in for a real sign-in. The wizard is marked as offered before the dashboard is shown,
  // so that it does not open over the pictures; it gets its own pictures near the end.
  shell.settings().set_session_email("member@example.com");
  shell.host().state().wizard_offered = true;
  shell.pages().show_dashboard();
  settle();
  for (const char* tab : {"home", "automation", "help"}) {
    shell.pages().select_main_tab(tab);
    gallery.shoot(root, std::string("dashboard-") + tab, adapt);
  }

  shell.pages().open_workspace("thank_you");
  auto* thank_you = qobject_cast<app::ThankYouWorkspace*>(shell.pages().current());
  settle();
  gallery.shoot(root, "thank-you-choice", adapt);
  // Besides plain names the rows hold one with an amount and one with markup characters, so the
  // picture shows how the form draws both.
  std::vector<portal::TrackingRow> rows;
  for (const char* name : {"林大華 NT$3500", "王小明", "陳美玲", "張志強", "<b>Bo</b> & Co", "李育成"}) {
    portal::TrackingRow row;
    row.name = name;
    row.status = "尚未聯絡";
    row.status_category = "not_contacted";
    rows.push_back(row);
  }
  // Handing the rows over directly brings up the review form without reading anything from the
  // portal.
  thank_you->render_semi_auto_form(rows);
  settle();
  gallery.shoot(root, "thank-you-review", adapt);
  // The first callback goes through all languages itself. The second is for screens shot one
  // language at a time, so it has to call `adapt` itself, which Gallery::save does not do.
  app::shoot_workspace_screens(
      shell, [&](const std::string& screen) { gallery.shoot(root, screen, adapt); },
      [&](const std::string& screen, std::string_view locale) {
        adapt();
        gallery.save(root, screen, locale);
      });
  // Lets the other gallery files take pictures without knowing Gallery, and adds the shell's label
  // adjustment to each hook. `also` runs after that adjustment and may be empty. The lambdas refer
  // to main's local variables, so the camera must not be kept beyond main.
  const app::GalleryCamera camera{
      .shoot =
          [&](QWidget* widget, const std::string& screen, const std::function<void()>& also) {
            gallery.shoot(widget, screen, [&] {
              adapt();
              if (also) also();
            });
          },
      .shoot_image = [&](const std::function<QPixmap()>& grab,
                         const std::string& screen) { gallery.shoot_image(grab, screen, adapt); },
      .save =
          [&](QWidget* widget, const std::string& screen, std::string_view locale) {
            adapt();
            gallery.save(widget, screen, locale);
          }};
  app::shoot_task_workspaces(shell, camera);

  // The account and its password are stored before the automatic log-in is switched on, so that
  // the dashboard has a remembered log-in to show.
  shell.settings().store().persist_login_setting({{"email", "member@example.com"}});
  try {
    secrets::store_bni_password("member@example.com", "remembered-pw");
  } catch (const std::exception& e) {
    // A vault that cannot store the password is only reported; the remaining screens are still
    // made.
    std::fprintf(stderr, "vault: %s\n", e.what());
  }
  for (bool on : {true, false}) {
    shell.settings().set_auto_login_on_startup(on);
    shell.pages().show_dashboard();
    settle();
    gallery.shoot(root, on ? "dashboard-auto-login-on" : "dashboard-auto-login-off", adapt);
  }

  // The agent is started before the dashboard is shown again, so that the new pages are built with
  // the remote state in place.
  fake_remote(shell.remote());
  shell.pages().show_dashboard();
  settle();
  shell.pages().select_main_tab("automation");
  const std::vector<std::pair<const char*, const char*>> remote_pages = {
      {"remoteControlPage", "automation-remote"},
      {"phoneIntroPage", "automation-phone-page"},
      {"pairingPage", "automation-pairing"}};
  for (const auto& [page, screen] : remote_pages) {
    // The tab of the dashboard shown now: earlier dashboards linger until deleted.
    QWidget* automation = shell.pages().main_tab("automation");
    auto* pages = automation->findChild<QTabWidget*>(QStringLiteral("automationTabs"));
    pages->setCurrentWidget(automation->findChild<QWidget*>(QString::fromLatin1(page)));
    gallery.shoot(root, screen, adapt);
  }
  // The table holds functions, not dialogs, so each dialog opens only when its turn comes and is
  // closed before the next one.
  for (const auto& [screen, open] :
       std::vector<std::pair<std::string, std::function<QDialog*()>>>{
           {"remote-recovery", [&] { return shell.remote().open_recovery_dialog(); }},
           {"remote-self-check", [&] { return shell.remote().open_remote_preflight(); }},
           {"remote-guide", [&] { return shell.remote().open_remote_onboarding(); }}}) {
    QDialog* dialog = open();
    settle();
    gallery.shoot(dialog, screen, {});
    dialog->close();
    settle();
  }
  shell.remote().stop_remote_agent();
  app::shoot_automation_screens(shell, camera);

  const auto info = ConfigMap::parse(
      R"({"latest_version":"1.0.70","summary":"修正排程在睡眠後不執行的問題。",)"
      R"("summary_en":"Schedules now run after the computer wakes up.",)"
      R"("summary_fil":"Tumatakbo na ang mga iskedyul pagkagising ng computer."})");
  // The offer text is put together inside the builder, after shoot_each has set the locale, so it
  // can follow the language; `info` carries a summary for each.
  gallery.shoot_each("update-available", [&] {
    return app::build_message_box(root, app::BoxKind::Question, "有可用更新",
                                  app::update_offer_text(info, "要立刻前往下載頁嗎?"));
  });
  gallery.shoot_each("update-one-click", [&] {
    return app::build_message_box(
        root, app::BoxKind::QuestionCancel, "有可用更新",
        app::update_offer_text(info, "點「是」自動下載 zip 到「下載」資料夾,\n點「否」開啟下載頁手動下載。"));
  });
  gallery.shoot_each("update-download", [&] {
    QDialog* window = app::open_download_progress(root, "Kestrano-1.0.70.zip");
    // shoot_each deletes the window itself, so closing it must not delete it as well.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The bar and the label are separate widgets with no download running to drive them, so both
    // are set by hand to the same 42 percent.
    window->findChild<QProgressBar*>(QStringLiteral("downloadBar"))->setValue(42);
    window->findChild<QLabel*>(QStringLiteral("downloadPercent"))->setText(QStringLiteral("42%"));
    return window;
  });

  shell.pages().show_setup_wizard(true);
  settle();
  if (QDialog* wizard = shell.pages().setup_wizard()) {
    auto* steps = wizard->findChild<QStackedWidget*>(QStringLiteral("wizardSteps"));
    auto* next = wizard->findChild<QPushButton*>(QStringLiteral("wizardNextButton"));
    // Pictures are numbered from 1. With three steps the loop shoots step 1, clicks, shoots step
    // 2, clicks, then shoots step 3 without a click. If the steps or the button are not found, it
    // does not run at all.
    for (int step = 0; steps != nullptr && next != nullptr && step < steps->count(); ++step) {
      gallery.shoot(wizard, "wizard-step" + std::to_string(step + 1), {});
      // The last step's click finishes the wizard: only the steps before it advance.
      if (step + 1 < steps->count()) next->click();
    }
    wizard->hide();
  }
  delete root;
  // A settings file of its own keeps the practice shell from picking up the account saved above.
  shoot_practice(gallery, data.filePath("practice.yaml").toStdString());
  return gallery.failures() == 0 ? 0 : 1;
}
