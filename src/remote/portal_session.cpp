// PortalSession on the real PortalBot.
#include "remote/portal_session.h"

#include "portal/portal_bot.h"

namespace kestrano::remote {
namespace {

class BotSession : public PortalSession {
 public:
  explicit BotSession(ConfigMap& config) : bot_(config) {}

  void set_credentials(const std::string& email, const std::string& password) override {
    bot_.set_credentials(email, password);
  }
  bool open_session() override { return bot_.open_session(); }
  std::string last_session_stage() const override { return bot_.last_session_stage; }
  bool enter_tracking_sheet() override {
    return bot_.is_on_tracking_sheet() || bot_.enter_tracking_sheet();
  }
  Json fetch_pending() override {
    Json rows = Json::array();
    for (const auto& row : bot_.fetch_pending()) rows.push_back(row);
    return rows;
  }
  Json fetch_palms_stats(int months) override {
    Json stats = Json::object();
    for (const auto& [key, value] : bot_.fetch_palms_stats(months)) stats[key] = value;
    return stats;
  }
  bool submit_one(const portal::TrackingRow& row,
                  const portal::ThankYouOverrides& overrides) override {
    return bot_.submit_one(row, overrides);
  }
  std::string last_submit_reason() const override { return bot_.last_submit_reason; }
  void close() override { bot_.close(); }

 private:
  portal::PortalBot bot_;
};

}  // namespace

PortalSessionFactory portal_bot_factory() {
  return [](ConfigMap& config) -> std::unique_ptr<PortalSession> {
    return std::make_unique<BotSession>(config);
  };
}

}  // namespace kestrano::remote
