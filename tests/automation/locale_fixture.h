#pragma once
#include <gtest/gtest.h>

#include "i18n/translator.h"

namespace kestrano::automation {

// The locale is process-wide: every test that reads a translated text starts and ends in the
// source language.
class SourceLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_locale("zh_TW"); }
  void TearDown() override { i18n::set_locale("zh_TW"); }
};

}  // namespace kestrano::automation
