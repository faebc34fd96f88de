/*
 * Builds the sample chapter that the gallery's referral and one-to-one screens show, and writes it
 * to the settings. Nested data is written as JSON text and parsed on request, while plain names
 * are string vectors that texts() turns into arrays. store_task_fixtures gathers these into two
 * sections, one for referrals and one for one-to-ones. The cross-chapter search results are not
 * stored there: they are returned to the caller, which gives them to its portal.
 */
#include "app/gallery_task_fixtures.h"

#include "app/settings.h"

namespace kestrano::app::gallery {
namespace {

// Starts from an explicit array, so an empty list is stored as an empty array and the order of the
// names is kept.
ConfigMap texts(const std::vector<std::string>& list) {
  ConfigMap out = ConfigMap::array();
  for (const std::string& text : list) out.push_back(text);
  return out;
}

// The six templates carry the same six keys, with an empty string where a detail is lacking, so a
// reader finds the key in each of them. The fourth and sixth have neither email nor address, which
// shows how a sparse template looks.
ConfigMap referral_templates() {
  return ConfigMap::parse(R"([
    {"label": "保險規劃｜王太太", "referral_name": "王太太 家庭保險規劃", "phone": "0912 345 678",
     "email": "wang.family@example.com", "address": "台北市大安區復興南路一段 100 號",
     "comments": "兩個孩子，想了解醫療險與教育基金。平日晚上七點後方便聯絡。"},
    {"label": "辦公室裝修｜宏遠科技", "referral_name": "宏遠科技 李經理 辦公室裝修", "phone": "02 2720 1234",
     "email": "lee@hongyuan.example.com", "address": "台北市信義區松仁路 100 號 8 樓",
     "comments": "約 60 坪，預計明年三月進場，想先看過往案例。"},
    {"label": "記帳報稅｜晨星創意", "referral_name": "晨星創意 張執行長 記帳與報稅", "phone": "0933 222 111",
     "email": "ceo@morningstar.example.com", "address": "",
     "comments": "成立第二年，員工 8 人，目前自己記帳。"},
    {"label": "婚禮攝影｜陳小姐", "referral_name": "陳小姐 婚禮攝影", "phone": "0958 765 432",
     "email": "", "address": "", "comments": "明年五月在桃園辦婚禮，預算約五萬。"},
    {"label": "網站改版｜好食餐飲", "referral_name": "好食餐飲 林店長 官網改版", "phone": "04 2325 6789",
     "email": "", "address": "台中市西區公益路 200 號", "comments": "想加入線上訂位與外送。"},
    {"label": "車險續保｜周先生", "referral_name": "周先生 車險續保", "phone": "0921 000 888",
     "email": "", "address": "", "comments": "下個月到期，希望比價。"}
  ])");
}

// Four partners belong to the first chapter, three to the second and two to the third. The first
// partner has the same name, company and chapter as the first row of cross_search_results, so that
// search returns somebody who is already stored; change the two together to keep it so.
ConfigMap partners() {
  return ConfigMap::parse(R"([
    {"name": "陳建宏 Jimmy Chen", "last_name": "陳", "first_name": "建宏", "company": "建宏水電工程行", "chapter": "信義分會"},
    {"name": "高詩婷 Stella Kao", "last_name": "高", "first_name": "詩婷", "company": "晨光牙醫診所", "chapter": "信義分會"},
    {"name": "林冠廷 Leo Lin", "last_name": "林", "first_name": "冠廷", "company": "冠廷法律事務所", "chapter": "信義分會"},
    {"name": "方志明 Ming Fang", "last_name": "方", "first_name": "志明", "company": "明日印刷設計", "chapter": "信義分會"},
    {"name": "陳雅婷 Tina Chen", "last_name": "陳", "first_name": "雅婷", "company": "雅婷美學診所", "chapter": "大安精英分會"},
    {"name": "黃俊傑 Jerry Huang", "last_name": "黃", "first_name": "俊傑", "company": "安心保險經紀人", "chapter": "大安精英分會"},
    {"name": "魏欣怡 Cindy Wei", "last_name": "魏", "first_name": "欣怡", "company": "欣怡婚禮企劃", "chapter": "大安精英分會"},
    {"name": "羅文彬 Ben Lo", "last_name": "羅", "first_name": "文彬", "company": "竹科綠能科技股份有限公司", "chapter": "新竹竹科分會"},
    {"name": "孫明哲 Michael Sun", "last_name": "孫", "first_name": "明哲", "company": "明哲聯合會計師事務所", "chapter": "新竹竹科分會"}
  ])");
}

// Tips hold several questions in one string, parted by a full-width slash; the last topic has
// none. The location of each topic is used again by store_task_fixtures.
ConfigMap topics() {
  return ConfigMap::parse(R"([
    {"label": "每月例行一對一", "location": "星巴克 信義威秀門市",
     "topic": "近況更新、本月想認識的客戶類型、上次引薦的後續。",
     "tips": "最近哪一類客戶最多？／有沒有想認識的同業？"},
    {"label": "工地參訪", "location": "新北市板橋區文化路二段工地現場",
     "topic": "實地看施工流程，了解好客戶的特徵與常見需求。",
     "tips": "哪種屋主最容易成交？／轉介前需要先問什麼？"},
    {"label": "新會員認識", "location": "路易莎咖啡 大安店",
     "topic": "認識新會員的行業、目標客戶與想要的引薦。",
     "tips": "你的理想客戶是誰？／第一次合作希望怎麼開始？"},
    {"label": "年度合作計畫", "location": "公司會議室（台北市中山區南京東路二段 88 號 5 樓）",
     "topic": "回顧今年互相引薦的成果，規劃明年的共同活動。", "tips": ""}
  ])");
}

}  // namespace

std::vector<std::string> chapter_members() {
  return {"林志豪 Jason Lin",   "陳怡君 Grace Chen",  "王建宏 David Wang",  "張雅婷 Tina Chang",
          "李承翰 Henry Lee",   "黃淑芬 Fiona Huang", "吳宗翰 Jack Wu",     "劉家豪 Kevin Liu",
          "蔡佩珊 Sandy Tsai",  "楊博文 Brian Yang",  "許雅雯 Vivian Hsu",  "鄭文傑 Jeff Cheng",
          "謝佳穎 Joyce Hsieh", "郭俊宏 Eric Kuo",    "洪詩涵 Sharon Hung", "曾國華 Tony Tseng",
          "邱美玲 Linda Chiu",  "廖偉倫 Allen Liao",  "賴怡婷 Emily Lai",   "周冠宇 Ryan Chou",
          "徐珮瑜 Peggy Hsu",   "蘇俊傑 Jay Su",      "葉宜蓁 Yvonne Yeh",  "江政達 Frank Chiang"};
}

// These strings repeat entries of chapter_members letter for letter. Nothing but the text ties the
// two lists together, so a name changed in one has to be changed in the other.
std::vector<std::string> favourite_members() {
  return {"林志豪 Jason Lin", "張雅婷 Tina Chang", "黃淑芬 Fiona Huang", "劉家豪 Kevin Liu",
          "許雅雯 Vivian Hsu"};
}

std::vector<portal::CrossChapterResult> cross_search_results() {
  // The table holds just what differs between the results: one surname in three chapters. Row ids
  // and their attribute are filled in by the loop.
  const struct {
    const char *name, *last, *first, *company, *chapter;
  } rows[] = {
      {"陳建宏 Jimmy Chen", "陳", "建宏", "建宏水電工程行", "信義分會"},
      {"陳柏翰 Bob Chen", "陳", "柏翰", "柏翰汽車美容", "桃園領航分會"},
      {"陳思妤 Sylvia Chen", "陳", "思妤", "思妤瑜伽教室", "台中大墩分會"},
  };
  std::vector<portal::CrossChapterResult> out;
  int row_id = 1;
  for (const auto& row : rows) {
    portal::CrossChapterResult result;
    // Ids follow the position in the table, giving "1", "2" and "3", so adding a row in the middle
    // renumbers the ones after it.
    result.row_id = std::to_string(row_id++);
    result.row_id_attribute = "data-id";
    result.name = row.name;
    result.last_name = row.last;
    result.first_name = row.first;
    result.company = row.company;
    result.chapter = row.chapter;
    out.push_back(result);
  }
  return out;
}

void store_task_fixtures(Settings& settings) {
  settings.persist_create_referral({{"members_cache", texts(chapter_members())},
                                    {"favorites", texts(favourite_members())},
                                    {"templates", referral_templates()},
                                    {"cross_chapter_partners", partners()},
                                    {"defaults",
                                     {{"phone", "0912 345 678"},
                                      {"referral_type", "primary"},
                                      {"card_given", true},
                                      {"call_required", true}}}});
  // The locations are derived from the topics, in the same order and without removing duplicates,
  // so four topics give four locations and an edit in topics() reaches both lists.
  ConfigMap locations = ConfigMap::array();
  for (const auto& topic : topics()) locations.push_back(topic["location"]);
  settings.persist_one2one({{"topics", topics()}, {"locations", locations}});
}

}  // namespace kestrano::app::gallery
