#pragma once
// The identity step after a manual sign-in: silent, through the portal service. A scoring
// version in the vendor's answer is stored for the member at once.
#include <QObject>
#include <QString>

#include "app/identity_registration.h"

namespace kestrano::app {

class PortalService;
class Settings;

class IdentityStep : public QObject {
  Q_OBJECT

 public:
  IdentityStep(Settings& settings, PortalService& portal, QObject* parent = nullptr);

  // Skipped while signed out or while no reader is set (tests replace the dashboard's).
  void register_bni_identity_async();
  IdentityReader read_bni_identity = read_identity_from_dashboard;

 signals:
  // The member's scoring version changed to `version` (already stored).
  void scoring_version_changed(const QString& version, const QString& email);

 private:
  void take_answer_(const IdentityOutcome& outcome, const std::string& email);

  Settings& settings_;
  PortalService& portal_;
};

}  // namespace kestrano::app
