/*
 * Holds the help chapters as a table fixed at compile time, from which the help screens fill both
 * the chapter chooser and the stack of cards. The order matters: a title and its card are matched
 * by their position alone.
 */
#pragma once
#include <array>

namespace kestrano::app {

struct HelpSection {
  // Passed to open_help_page for the chapter's online link and, in camel case, made part of that
  // link's object name: "one-on-one" gives "helpOnlineLinkOneOnOne". Two equal fragments would
  // give two links the same name.
  const char* fragment;
  const char* title;
  // The body's paragraphs, each its own source text; unused ones are null.
  std::array<const char*, 2> body;
};

// The help chapters, in order; titles and bodies are source texts.
inline constexpr std::array<HelpSection, 9> HELP_SECTIONS = {{
    {"overview",
     "功能總覽",
     {"本工具有五大主功能，正好對應 BNI 100 分紅綠燈的五項關鍵指標。", nullptr}},
    {"login",
     "登入 BNI Connect",
     {"雙擊啟動 → 輸入 BNI 帳號(email)+ 密碼 → 登入。",
      "勾選「記住密碼」與「自動登入」後，排程才能在無人操作時執行。"}},
    {"thank-you",
     "感謝函(全自動 / 半自動)",
     {"主畫面「感謝函」卡 → 全自動:跑遍所有待處理引薦,自動填金額/類型/感謝語。\n"
      "半自動:逐筆確認 + 多輪套用「已得生意」「未得生意」「不適用」。\n"
      "【關鍵】金額自動帶入,引薦對象姓名或備註要寫數字(例:「客戶 NT$3500」)。",
      nullptr}},
    {"referral",
     "引薦單(分會內 + 跨分會)",
     {"主畫面「引薦單」卡 → 勾會員(★ 收藏置頂)→ 套用範本 → 填本次金額 → 一次送出。",
      "跨分會:用三欄搜尋找到外分會夥伴,按 ★ 收藏,下次直接勾選。"}},
    {"one-on-one",
     "一對一批次跟進",
     {"主畫面「一對一」卡 → 勾對象 + 主題 + 日期 → 批次送出。",
      "跨分會:同一頁下方用三欄搜尋,按 ★ 加入,與分會內會員一起批次送出。"}},
    {"palms",
     "個人紅綠燈 PALMS",
     {"「🚦 紅綠燈表」分頁 → 自動抓近 6 個月 PALMS 即時計分,告訴你哪一項該補。\n"
      "每欄旁有 +/- 模擬鈕,可預估補幾筆能升燈。",
      nullptr}},
    {"schedule",
     "自動排程",
     {"在「自動化與排程」分頁的排程清單按「+ 新增排程」,設定時間、星期與任務。",
      "到時間自動執行(已登入直接跑;未登入用儲存的密碼自動登入)。"}},
    {"background",
     "背景模式",
     {"「背景模式」頁有四個獨立開關和一個全部開啟按鈕:",
      "無頭瀏覽器 / 縮工具列 / 開機自啟動 / 防系統睡眠。"}},
    {"faq", "常見問題", {"看完整 FAQ 請開瀏覽器看線上版。", nullptr}},
}};

}  // namespace kestrano::app
