#pragma once
// The built-in presets of the referral and one-to-one workspaces, with their texts in every
// language. They are data (presets/presets.json, embedded at build time); the keys are the
// source labels, which are also message catalog keys so the preset buttons translate.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog.h"

namespace kestrano::i18n {

struct ReferralTexts {
  std::string label;
  std::string name_line;  // line 1: the slip's name line
  std::string comments;   // line 2: the comments
  // Both lines, as the content box holds them.
  std::string content() const { return name_line + "\n" + comments; }
};

struct ReferralPreset {
  std::string key;  // the source label
  ReferralTexts zh_TW;
  ReferralTexts en;
  ReferralTexts fil;
  // zh_TW -> the source texts, en -> English, any other locale -> Filipino.
  const ReferralTexts& in(std::string_view locale) const;
};

struct TopicTexts {
  std::string label;
  std::string location;
  std::string outline;
  std::string tips;
};

struct TopicPreset {
  std::string category;  // the source label
  TopicTexts zh_TW;
  TopicTexts en;
  TopicTexts fil;
  const TopicTexts& in(std::string_view locale) const;
};

class Presets {
 public:
  // JSON {"REFERRAL_PRESETS": {key: {"zh_TW": {...}, "en": {...}, "fil": {...}}, ...},
  // "ONE2ONE_PRESETS": {...}}, in table order. A missing "en" or "fil" block takes the source
  // texts; anything else missing or malformed, or a zh_TW label other than the key, throws
  // std::invalid_argument naming the entry.
  static Presets parse(std::string_view json);

  // In table order.
  const std::vector<ReferralPreset>& referral() const { return referral_; }
  const std::vector<TopicPreset>& one2one() const { return one2one_; }
  // Null for an unknown key.
  const ReferralPreset* referral(std::string_view key) const;
  const TopicPreset* one2one(std::string_view category) const;

 private:
  std::vector<ReferralPreset> referral_;
  std::vector<TopicPreset> one2one_;
};

// The presets file as shipped.
const std::vector<CatalogFile>& embedded_preset_files();

// The shipped presets, parsed on first use and read-only afterwards.
const Presets& presets();
const std::vector<ReferralPreset>& referral_presets();
const std::vector<TopicPreset>& one2one_presets();

// The preset's two-line content in `locale`; nullopt for an unknown key.
std::optional<std::string> referral_preset_content(std::string_view key, std::string_view locale);

struct LocalizedTopic {
  std::string location;
  std::string outline;
  std::string tips;
  bool operator==(const LocalizedTopic&) const = default;
};
// The topic preset's texts in `locale`; nullopt for an unknown category.
std::optional<LocalizedTopic> localized_o2o_preset(std::string_view category,
                                                   std::string_view locale);

}  // namespace kestrano::i18n
