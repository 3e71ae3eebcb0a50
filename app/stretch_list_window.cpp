// The list of stretches in the window: shown and hidden by 区間一覧, made again from the plan
// whenever it changed, and its rows' clicks turned into the view's own position move and
// strip edit.
#include "app/stretch_list_window.h"

#include <memory>

#include "app/background_work.h"
#include "app/main_window.h"
#include "doc/plan_format.h"
#include "platform/language.h"
#include "platform/stretch_list_host.h"
#include "view/key_gestures.h"
#include "view/stretch_list.h"

namespace spl {

namespace {

// Goes through Localized each time the content is made, so a change of language reaches the title
// together with the rows.
constexpr LocalText kListTitle = {"区間一覧", "Stretches"};

// Makes the list's state on first use, so callers never meet a null pointer. RefreshStretchList
// looks at app->stretchList directly instead, which leaves an App without a list as it is.
StretchListWindow& State(App* app) {
  if (app->stretchList == nullptr) app->stretchList = std::make_shared<StretchListWindow>();
  return *app->stretchList;
}

// Compares the notes field by field, confidence and reason included, because a new analysis can
// leave the cuts alone and still change what a row says.
bool SameNotes(const DetectionNotes& a, const DetectionNotes& b) {
  if (a.detector != b.detector || a.segments.size() != b.segments.size()) return false;
  for (size_t i = 0; i < a.segments.size(); ++i) {
    const SegmentNote& x = a.segments[i];
    const SegmentNote& y = b.segments[i];
    if (x.start != y.start || x.end != y.end || x.cut != y.cut ||
        x.confidence != y.confidence || x.reason != y.reason) {
      return false;
    }
  }
  return true;
}

// True when the rows were made from the plan the App holds now, in the current language.
bool RowsCurrent(const StretchListWindow& list, const App& app) {
  // made is tested first: before a recording is loaded the empty fields of a new list can equal
  // the App's, and without it the first content could be taken for current.
  return list.made && list.present == app.envelope.present &&
         list.length == app.envelope.length && list.language == CurrentLanguage() &&
         list.positions == app.cuts.position && list.flags == app.cuts.cutFlag &&
         SameNotes(list.notes, app.notes);
}

// Has to store each field that RowsCurrent compares. One left out here would look changed at each
// check and make the rows again after each message.
void Remember(StretchListWindow* list, const App& app) {
  list->made = true;
  list->present = app.envelope.present;
  list->length = app.envelope.length;
  list->language = CurrentLanguage();
  list->positions = app.cuts.position;
  list->flags = app.cuts.cutFlag;
  list->notes = app.notes;
}

// The content of the plan the App holds: no rows before a recording is loaded.
StretchListContent MakeContent(const App& app, std::vector<uint32_t>* rowStarts) {
  StretchListContent content;
  content.title = Localized(kListTitle);
  for (const LocalText& head : kStretchColumnHeads) content.heads.push_back(Localized(head));
  // Cleared before the early return, so that no starts of an earlier recording outlive its rows.
  rowStarts->clear();
  if (!app.envelope.present) return content;
  StretchListing listing = BuildStretchListing(CapturePlan(app, app.source.path));
  for (const StretchRow& row : listing.rows) {
    StretchListLine line;
    line.cells.assign(row.cells, row.cells + kStretchColumnCount);
    line.tinted = row.doubtful;
    content.lines.push_back(std::move(line));
    // One start goes in for each line, in the same order, so the row number in a message indexes
    // both.
    rowStarts->push_back(row.startSteps);
  }
  content.totals = listing.totals.text;
  return content;
}

void GiveContent(App* app, Platform& platform) {
  StretchListWindow& list = State(app);
  StretchListContent content = MakeContent(*app, &list.rowStarts);
  // A new id for each content lets RowStart tell a click on these rows from one still under way
  // for the rows before them.
  content.contentId = ++list.contentId;
  Remember(&list, *app);
  platform.stretchList->SetContent(content);
}

// Keeps the open flag, the saved setting and the check mark in step. It does not show or hide the
// window; the callers do that.
void SetShown(App* app, Platform& platform, bool shown) {
  StretchListWindow& list = State(app);
  list.open = shown;
  app->settings.stretchList = shown ? 1 : 0;
  platform.ui->SetMenuState(kCmdStretchList, shown ? kMenuChecked : kMenuEnabled);
}

void ShowList(App* app, Platform& platform) {
  if (platform.stretchList == nullptr) return;
  SetShown(app, platform, true);
  // During a long operation the list appears with the content it already has, and
  // RefreshStretchList brings it up to date once the work is over.
  if (!WorkRunning(*app)) GiveContent(app, platform);
  platform.stretchList->Show();
}

// The start of the row a message names; false for rows replaced since, or none loaded.
bool RowStart(App* app, const Message& message, uint32_t* start) {
  const StretchListWindow& list = State(app);
  if (!app->envelope.present || message.lParam != list.contentId) return false;
  if (message.wParam >= list.rowStarts.size()) return false;
  *start = list.rowStarts[message.wParam];
  return true;
}

}  // namespace

void ToggleStretchList(App* app, Platform& platform) {
  if (platform.stretchList == nullptr) return;
  if (State(app).open) {
    platform.stretchList->Hide();
    SetShown(app, platform, false);
    return;
  }
  ShowList(app, platform);
}

void RestoreStretchList(App* app, Platform& platform) {
  // The flag is set whatever the settings say, so a later paint cannot bring back a list the user
  // has closed.
  StretchListWindow& list = State(app);
  if (list.restoreChecked) return;
  list.restoreChecked = true;
  if (app->settings.stretchList != 0 && !list.open) ShowList(app, platform);
}

void RefreshStretchList(App* app, Platform& platform) {
  if (platform.stretchList == nullptr || app->stretchList == nullptr) return;
  StretchListWindow& list = *app->stretchList;
  if (!list.open || WorkRunning(*app) || app->quitRequested) return;
  // Besides saving work, this keeps contentId steady: giving equal rows again would raise it and
  // make RowStart refuse clicks already on their way.
  if (RowsCurrent(list, *app)) return;
  GiveContent(app, platform);
}

bool OnStretchListMessage(App* app, Platform& platform, const Message& message) {
  uint32_t start = 0;
  switch (message.id) {
    case kMsgStretchRowChosen:
      // A click on replaced rows moves nothing, yet the message still counts as handled.
      if (RowStart(app, message, &start)) MovePositionTo(app, platform, start);
      return true;
    case kMsgStretchRowFlipped:
      if (RowStart(app, message, &start)) FlipStretch(app, platform, start);
      return true;
    case kMsgStretchListClosed:
      // Only the state is brought up to date here; ToggleStretchList is the one that also calls
      // Hide.
      SetShown(app, platform, false);
      return true;
    default:
      return false;
  }
}

}  // namespace spl
