// The rows and totals of the list of stretches, made from the plan, and the flip of a stretch
// chosen in the list.
#include "view/stretch_list.h"

#include <cstdio>
#include <string>
#include <utility>

#include "detect/cut_list.h"
#include "view/view.h"

namespace spl {

const LocalText kStretchColumnHeads[kStretchColumnCount] = {
    {"番号", "No."},  {"開始", "Start"}, {"終了", "End"},  {"長さ", "Length"},
    {"判定", "Plan"}, {"確度", "Conf."}, {"?", "?"},       {"手動", "Hand"},
    {"理由", "Reason"},
};

namespace {

constexpr LocalText kKeptText = {"残す", "Keep"};
constexpr LocalText kCutText = {"カット", "Cut"};
constexpr LocalText kByHandText = {"手動", "by hand"};
constexpr LocalText kTotalKept = {"残す ", "Kept: "};
constexpr LocalText kTotalCut = {"　カット ", "   Cut: "};
constexpr LocalText kStretchesUnit = {" 区間 ", " stretches, "};
constexpr LocalText kOneStretchUnit = {" 区間 ", " stretch, "};

// The detectors' reasons are English phrases with numbers in them; the Japanese list shows
// each known phrase in Japanese and leaves the numbers (and any phrase it does not know).
// Longer phrases stand before the shorter ones they begin with.
constexpr std::pair<const char*, const char*> kReasonPhrases[] = {
    {"between the last two boundaries, never cut", "最後の2つの区切りの間（カットしない）"},
    {"before the first boundary", "最初の区切りの前"},
    {"after the last boundary", "最後の区切りの後"},
    {"no boundaries a spot length apart", "CMの長さだけ離れた区切りがない"},
    {"no stretch with spot evidence (best", "CMらしい区間がない（最大"},
    {"spot evidence too weak to change label (best", "CMの根拠が弱い（最大"},
    {"part of a repeated spot at the start", "先頭で切れた繰り返しCM"},
    {"part of a repeated spot at the end", "末尾で切れた繰り返しCM"},
    {" (spots joined by a missed gap)", "（切れ目を見落として続いたCM）"},
    {" within the silences at its ends", "（両端の無音の内側で）"},
    {"spot lengths", "CMの長さ"},
    {"spot length", "CMの長さ"},
    {"not a spot length", "CMの長さではない"},
    {", repeated", "、繰り返しあり"},
    {"changed by hand", "手で変更"},
    {"from a marks file", "マークファイルから"},
    {"manual cut: nothing is detected", "手動カット: 検出しない"},
    {"kept: no memory for more marks", "残す: マークを増やすメモリがない"},
    {"no features measured", "特徴量がない"},
};

std::string ReasonText(const std::string& reason) {
  if (CurrentLanguage() != kLanguageJapanese) return reason;
  std::string text;
  size_t at = 0;
  while (at < reason.size()) {
    bool matched = false;
    for (const auto& [english, japanese] : kReasonPhrases) {
      if (reason.compare(at, std::char_traits<char>::length(english), english) == 0) {
        text += japanese;
        at += std::char_traits<char>::length(english);
        matched = true;
        break;
      }
    }
    if (!matched) text += reason[at++];
  }
  // A closing bracket after a translated opening one becomes the full-width one.
  if (text.find("（") != std::string::npos && !text.empty() && text.back() == ')') {
    text.replace(text.size() - 1, 1, "）");
  }
  return text;
}

std::string Clock(uint64_t steps) { return FormatClock(static_cast<int64_t>(steps)); }

std::string ConfidenceText(float confidence) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(confidence));
  return text;
}

// "3 区間 0:04:00.00": the count of stretches and their length.
std::string TotalText(int count, uint64_t steps) {
  return std::to_string(count) + Localized(count == 1 ? kOneStretchUnit : kStretchesUnit) +
         Clock(steps);
}

StretchRow MakeRow(const FilePlan& plan, int r) {
  const Segment& s = plan.segments.segments[static_cast<size_t>(r)];
  StretchRow row;
  row.startSteps = s.start;
  row.endSteps = s.end;
  row.cut = s.cut;
  row.reason = plan.reasons[static_cast<size_t>(r)];
  row.confidence = plan.confidences[static_cast<size_t>(r)];
  row.byHand = row.reason == kChangedByHandReason;
  row.doubtful = row.confidence < kDoubtfulConfidence;
  row.cells[kStretchColNumber] = std::to_string(r + 1);
  row.cells[kStretchColStart] = Clock(s.start);
  row.cells[kStretchColEnd] = Clock(s.end);
  row.cells[kStretchColLength] = Clock(s.end > s.start ? s.end - s.start : 0);
  row.cells[kStretchColPlan] = Localized(s.cut ? kCutText : kKeptText);
  row.cells[kStretchColConfidence] = ConfidenceText(row.confidence);
  row.cells[kStretchColDoubt] = row.doubtful ? "?" : "";
  row.cells[kStretchColHand] = row.byHand ? Localized(kByHandText) : "";
  row.cells[kStretchColReason] = ReasonText(row.reason);
  return row;
}

}  // namespace

StretchListing BuildStretchListing(const FilePlan& plan) {
  StretchListing listing;
  const int count = plan.segments.count;
  if (plan.reasons.size() < static_cast<size_t>(count) ||
      plan.confidences.size() < static_cast<size_t>(count)) {
    return listing;  // a plan without its notes lists nothing
  }
  listing.rows.reserve(static_cast<size_t>(count));
  StretchTotals& totals = listing.totals;
  for (int r = 0; r < count; ++r) {
    listing.rows.push_back(MakeRow(plan, r));
    const StretchRow& row = listing.rows.back();
    uint64_t length = row.endSteps > row.startSteps ? row.endSteps - row.startSteps : 0;
    if (row.cut) {
      totals.cutSteps += length;
      ++totals.cutCount;
    } else {
      totals.keptSteps += length;
      ++totals.keptCount;
    }
  }
  totals.text = Localized(kTotalKept) + TotalText(totals.keptCount, totals.keptSteps) +
                Localized(kTotalCut) + TotalText(totals.cutCount, totals.cutSteps);
  return listing;
}

int StretchSlot(const CutList& cuts, uint32_t startSteps) {
  // The slot holding the start, as SegmentAt finds it for any position inside the stretch.
  return SegmentAt(cuts, startSteps + 1);
}

void FlipStretch(Session* app, Platform& platform, uint32_t startSteps) {
  ToggleSegment(&app->cuts, &app->history, platform.ui, StretchSlot(app->cuts, startSteps));
  DrawOverviewStrip(app, platform);
  DrawVolumeGraph(app, platform);
}

}  // namespace spl
