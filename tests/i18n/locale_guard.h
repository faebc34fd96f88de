#pragma once
#include <gtest/gtest.h>

#include "i18n/translator.h"

namespace kestrano::testing {

// Every i18n test starts and ends in the source locale, since the locale is process-wide.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_locale("zh_TW"); }
  void TearDown() override { i18n::set_locale("zh_TW"); }
};

}  // namespace kestrano::testing
