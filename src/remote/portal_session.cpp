// The phone jobs' PortalSession over the one portal client.
#include "remote/portal_session.h"

#include "portal/portal_client.h"

namespace kestrano::remote {
namespace {

// Owns the client and forwards each call to it, converting only the rows and figures to JSON. The
// pointer is used without a null check, so it must hold a client. Exceptions from the client pass
// through unchanged.
class ClientSession : public PortalSession {
 public:
  explicit ClientSession(std::unique_ptr<portal::PortalClient> client)
      : client_(std::move(client)) {}

  void set_credentials(const std::string& email, const std::string& password) override {
    client_->set_credentials(email, password);
  }
  portal::SessionOpening open_session() override { return client_->open_session(); }
  portal::Outcome enter_tracking_sheet() override { return client_->enter_tracking_sheet(); }
  Json fetch_pending() override {
    // Starts as an array so that no rows give [] and not null.
    Json rows = Json::array();
    for (const auto& row : client_->fetch_pending()) rows.push_back(row);
    return rows;
  }
  Json fetch_palms_stats(int months) override {
    // Starts as an object for the same reason: no figures give {}.
    Json stats = Json::object();
    for (const auto& [key, value] : client_->fetch_palms_stats(months)) stats[key] = value;
    return stats;
  }
  portal::SubmitResult submit_one(const portal::TrackingRow& row,
                                  const portal::ThankYouOverrides& overrides,
                                  const portal::SubmitOptions& options) override {
    return client_->submit_one(row, overrides, options);
  }
  portal::BatchResult create_referral_batch(const Json& items) override {
    // The two trailing arguments stay empty, here and in the one-to-one batch, so a job cannot set
    // them through this interface.
    return client_->create_referral_batch(items, {}, {});
  }
  portal::BatchResult create_one2one_batch(const Json& items) override {
    return client_->create_one2one_batch(items, {}, {});
  }
  void close() override { client_->close(); }

 private:
  std::unique_ptr<portal::PortalClient> client_;
};

}  // namespace

std::unique_ptr<PortalSession> json_session(std::unique_ptr<portal::PortalClient> client) {
  return std::make_unique<ClientSession>(std::move(client));
}

PortalSessionFactory portal_bot_factory() {
  // The lambda captures nothing, so copies of the factory share no state and each call makes a new
  // client.
  return [](ConfigMap& config) { return json_session(portal::make_portal_client(config)); };
}

}  // namespace kestrano::remote
