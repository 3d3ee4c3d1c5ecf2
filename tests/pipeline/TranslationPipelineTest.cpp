/*
 * Drives TTranslationPipeline through its commands with fakes in place of the desktop, the
 * windows, the OCR engines and the translation server. TRecordingView logs each window call in
 * order and holds a pending selection until the test answers it with Choose. TScriptedEngine
 * returns set lines on the pipeline's worker thread and can be held there, so a test can act
 * mid-recognition. A loopback server translates text x as "T:x", and each command's Done is
 * counted through TEnd while the Qt event loop runs. The second fixture wires the desktop's OCR
 * service, whose result arrives only when the test calls Desktop.Ocr.Complete.
 */
#include "pipeline/TranslationPipeline.h"
#include "pipeline/PipelineView.h"
#include "platform/fake/FakePlatform.h"
#include "settings/ConfigIni.h"
#include "text/LoopbackServer.h"
#include "text/OCRLayout.h"
#include "text/RESTApi.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <QPainter>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// The upper bound, in ms, of every wait on the event loop; a wait that runs out fails the test
// instead of hanging it.
constexpr int WaitMs = 10000;

// Records what the pipeline asks of the windows, and plays the user's
// selection: a selection waits until the test answers it with Choose.
class TRecordingView : public TPipelineView {
public:
  // The names of the view calls in the order the pipeline made them; tests compare it whole or
  // count entries.
  std::vector<std::string> Calls;
  TIteratorResultList Shown;
  TRect ShownArea;
  QStringList Errors;

  // exchange empties FChosen before the call, so a pending selection is answered once only. Choose
  // does nothing when no selection is pending.
  void Choose(std::optional<TRect> Area) {
    if (auto Chosen = std::exchange(FChosen, nullptr))
      Chosen(Area);
  }
  bool Choosing() const { return static_cast<bool>(FChosen); }
  int Count(const std::string& Call) const { return int(std::count(Calls.begin(), Calls.end(), Call)); }

  // Answers nothing itself: the selection stays pending until Choose or CancelChoice.
  void ChooseArea(std::function<void(std::optional<TRect>)> Chosen) override {
    Calls.push_back("choose");
    FChosen = std::move(Chosen);
  }
  // The pending selection ends with no area, as if the user had given it up.
  void CancelChoice() override {
    Calls.push_back("cancel choice");
    Choose(std::nullopt);
  }
  // Nothing has to move: the copy may be taken at once.
  void HideWindowsFrom(const TRect&, std::function<void()> Hidden) override {
    // Calls Hidden before returning, so the copy follows inside the same call.
    Calls.push_back("hide windows");
    Hidden();
  }
  void RestoreWindows() override { Calls.push_back("restore windows"); }
  void ShowCapture(const QImage&) override { Calls.push_back("show capture"); }
  void HideTranslation() override { Calls.push_back("hide translation"); }
  // Keeps the list and area for checks against Pipeline.TargetList() and SelectedRect().
  void ShowTranslation(const TIteratorResultList& TargetList, const TRect& Area) override {
    Calls.push_back("show translation");
    Shown = TargetList;
    ShownArea = Area;
  }
  void ShowError(const QString& Message) override {
    Calls.push_back("show error");
    Errors << Message;
  }

private:
  // The callback of the pending selection; empty when none is pending.
  std::function<void(std::optional<TRect>)> FChosen;
};

// Answers with the lines it was given and remembers the bitmap's size. It
// runs on the pipeline's worker; while Hold is set it waits there, so a test
// can act during recognition.
class TScriptedEngine : public TOCREngine {
public:
  // Returned unchanged for every recognition; Seen holds the size of the last bitmap.
  TIteratorResultList Lines;
  QSize Seen;
  std::optional<bool> Enhanced; // whether the last recognition was asked to enhance
  // While Hold is set, RecognizeLines spins on the worker. Entered is set before that spin, so a
  // test can wait until recognition has begun and then act while it is held.
  std::atomic<bool> Hold = false;
  std::atomic<bool> Entered = false;
  TIteratorResultList RecognizeLines(const QImage& Bitmap) override {
    Entered = true;
    while (Hold)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Seen = Bitmap.size();
    // Records the enhance setting the pipeline gave the engine for this recognition.
    Enhanced = Enhance();
    return Lines;
  }
};

// The Done of one operation: counts its calls, and outlives the test's
// scope should it come late.
struct TEnd {
  // The callbacks capture the shared counter by value, so a Done that runs after its TEnd is gone
  // still counts into live memory.
  std::shared_ptr<int> Calls = std::make_shared<int>(0);
  TTranslationPipeline::TDone Done() const {
    return [Calls = Calls] { ++*Calls; };
  }
  // For SelectArea, whose callback takes whether an area was chosen.
  std::function<void(bool)> Chosen() const {
    return [Calls = Calls](bool) { ++*Calls; };
  }
  bool Ran() const { return *Calls > 0; }
  // qWaitFor runs the event loop while it polls, so completions posted from the worker are
  // delivered. It returns false after WaitMs.
  bool Wait() const {
    return QTest::qWaitFor([Calls = Calls] { return *Calls > 0; }, WaitMs);
  }
};

TIteratorResult Line(int32_t Top, const char* Text) { return {10, Top, 200, Top + 20, Text, 1, 0, 14}; }

std::vector<QString> Texts(const TIteratorResultList& List) {
  std::vector<QString> Result;
  for (const TIteratorResult& Record : List)
    Result.push_back(Record.Text);
  return Result;
}

class TranslationPipeline : public ::testing::Test {
protected:
  // The pipeline owns the engine; the raw pointer lets tests script it and stays valid until the
  // pipeline replaces it.
  void SetUp() override {
    Settings.WriteString("Translation", "Server", Server.Url());
    auto Owned = std::make_unique<TScriptedEngine>();
    Engine = Owned.get();
    Pipeline.SetEngine(TOCREngineKind::Tesseract, std::move(Owned));
  }
  // Lets a held engine and any "slow" answer finish. Worker and server threads can then end before
  // the members they use are destroyed.
  void TearDown() override {
    Release = true;
    if (Engine)
      Engine->Hold = false;
  }

  // A translation of the selected area, to its end.
  void Translate() {
    TEnd End;
    Pipeline.CaptureAndTranslate(false, End.Done());
    ASSERT_TRUE(End.Wait());
  }
  // A result over a selected area of 400 x 200, shown before the test's own work.
  void ShowEarlierResult() {
    Pipeline.SetSelectedRect({0, 0, 400, 200});
    Pipeline.Options.TextLine = true;
    Engine->Lines = {Line(0, "earlier")};
    Translate();
    ASSERT_EQ(Texts(Pipeline.TargetList()), std::vector<QString>{"T:earlier"});
    View.Calls.clear();
  }

  // A fresh directory per test, so settings written by one test never reach another.
  QTemporaryDir Dir;
  TConfigIni Settings{Dir.filePath("Config.ini")};
  TFakePlatform Desktop;
  TRecordingView View;

  // Lets the server answer "slow"; set when the test ends.
  std::atomic<bool> Release = false;
  // Translates "x" to "T:x"; refuses "refuse" the way a server without an
  // engine for the pair does; answers "slow" only when the test ends (or
  // after twenty seconds).
  TLoopbackServer Server{[this](const httplib::Request& Request, httplib::Response& Response) {
    // A "slow" text waits in 10 ms steps, at most 2000 times, which is 20 s, or until Release is
    // set.
    const auto Text = nlohmann::json::parse(Request.body).at("q").get<std::string>();
    for (int I = 0; Text == "slow" && !Release && I < 2000; ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A 400 status with an error body, whose text the pipeline must show.
    if (Text == "refuse") {
      Response.status = 400;
      Response.set_content(R"({"error":"no translation engine for en→ko"})", "application/json");
      return;
    }
    Response.set_content(nlohmann::json{{"translated_text", "T:" + Text}}.dump(), "application/json");
  }};
  // Declared after what it refers to, so it is destroyed before Server, View, Desktop and
  // Settings.
  TTranslationPipeline Pipeline{Settings, Desktop, View};
  TScriptedEngine* Engine = nullptr;
};

// Checks the whole path of a select-and-translate command against the view's call log.
TEST_F(TranslationPipeline, SelectsCapturesRecognisesTranslatesAndShowsOverTheArea) {
  Pipeline.Options.TextLine = true;
  Engine->Lines = {Line(0, "one"), Line(100, "two")};

  TEnd End;
  Pipeline.SelectAreaAndTranslate(End.Done());
  EXPECT_TRUE(Pipeline.IsSelecting());
  EXPECT_FALSE(End.Ran()) << "the selection waits for the user";
  // The rectangle is left, top, right, bottom, so the capture is 400 × 200, as checked below.
  View.Choose(TRect{100, 50, 500, 250});
  ASSERT_TRUE(End.Wait());
  EXPECT_EQ(*End.Calls, 1);
  EXPECT_TRUE(Pipeline.IsIdle());
  EXPECT_EQ(Pipeline.SelectedRect(), (TRect{100, 50, 500, 250}));
  EXPECT_EQ(Desktop.CopyCount, 1);
  EXPECT_EQ(Engine->Seen, QSize(400, 200));
  // Windows are hidden for the copy and restored before the capture is shown.
  EXPECT_EQ(View.Calls, (std::vector<std::string>{"choose", "hide windows", "restore windows", "show capture",
                                                  "show translation"}));
  EXPECT_EQ(Texts(View.Shown), (std::vector<QString>{"T:one", "T:two"}));
  EXPECT_EQ(View.ShownArea, Pipeline.SelectedRect());
  EXPECT_EQ(View.Shown, Pipeline.TargetList());
}

// After a change, automatic translation reads only the strip around it,
// keeps the other lines, and asks the server only for the new text.
TEST_F(TranslationPipeline, AutomaticTranslationReadsOnlyTheChangedStripAndSendsOnlyNewTexts) {
  // A plain screen, so the capture changes only where the test paints.
  Desktop.Screen = QImage(Desktop.ScreenSize, QImage::Format_RGB32);
  Desktop.Screen.fill(Qt::white);
  Pipeline.SetSelectedRect({0, 0, 400, 400});
  Pipeline.Options.TextLine = true;
  Engine->Lines = {Line(10, "one"), Line(80, "two"), Line(150, "three"), Line(220, "four")};
  auto Tick = [this] {
    TEnd End;
    Pipeline.CaptureAndTranslate(true, End.Done());
    ASSERT_TRUE(End.Wait());
  };
  // The first automatic run reads the whole area and sends all four texts.
  Tick();
  EXPECT_EQ(Engine->Seen, QSize(400, 400));
  EXPECT_EQ(Server.Requests().size(), 4u);

  // The third line changes; the engine reads the strip from row 144 on.
  QPainter(&Desktop.Screen).fillRect(QRect(0, 150, 400, 20), Qt::black);
  // The engine gets only the strip, so its lines are in strip rows. Top 6 in a strip starting at
  // row 144 lands at 150 in the area.
  Engine->Lines = {Line(6, "three, changed")};
  Tick();
  // The line spans 150..170; with the 6-row margin the strip is 144..176, which is 32 rows.
  EXPECT_EQ(Engine->Seen, QSize(400, 32)) << "the line and 6 rows above and below it";
  EXPECT_EQ(Texts(Pipeline.TargetList()), (std::vector<QString>{"T:one", "T:two", "T:three, changed", "T:four"}));
  EXPECT_EQ(Pipeline.TargetList()[2].Top, 150);
  // The other three texts are not asked for again; only the changed line makes a request.
  ASSERT_EQ(Server.Requests().size(), 5u);
  EXPECT_EQ(nlohmann::json::parse(Server.Requests().back().Body).at("q"), "three, changed");

  // A translation asked for by hand reads the whole area and asks again.
  Engine->Lines = {Line(10, "one")};
  // The translation by hand sends "one" again though an earlier run translated it, raising the
  // count from 5 to 6.
  Translate();
  EXPECT_EQ(Engine->Seen, QSize(400, 400));
  EXPECT_EQ(Server.Requests().size(), 6u);
}

// The first job runs under the default pair en to ko. The new pair applies to the next job because
// it is read when the job starts.
TEST_F(TranslationPipeline, TheLanguagePairComesFromTheSettingsWhenTheJobStarts) {
  Pipeline.SetSelectedRect({0, 0, 400, 200});
  Pipeline.Options.TextLine = true;
  Engine->Lines = {Line(0, "one")};
  Translate();
  Settings.WriteString("Translation", "SourceLanguage", "de");
  Settings.WriteString("Translation", "TargetLanguage", "es");
  Engine->Lines = {Line(0, "two")};
  Translate();
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  const auto First = nlohmann::json::parse(Requests[0].Body), Second = nlohmann::json::parse(Requests[1].Body);
  EXPECT_EQ(First.at("sl"), "en");
  EXPECT_EQ(First.at("tl"), "ko");
  EXPECT_EQ(Second.at("sl"), "de");
  EXPECT_EQ(Second.at("tl"), "es");
}

// One refused text fails the whole job: "two" is translated, yet nothing is shown or hidden and
// the earlier result stays.
TEST_F(TranslationPipeline, ARefusingServerShowsItsReasonOnceAndKeepsTheShownResult) {
  ShowEarlierResult();
  const TIteratorResultList Shown = Pipeline.TargetList();

  Engine->Lines = {Line(0, "two"), Line(100, "refuse")};
  Translate();
  ASSERT_EQ(View.Errors.size(), 1);
  EXPECT_TRUE(View.Errors[0].contains(QStringLiteral("no translation engine for en→ko")))
      << View.Errors[0].toStdString();
  EXPECT_EQ(View.Count("show translation"), 0);
  EXPECT_EQ(View.Count("hide translation"), 0);
  EXPECT_EQ(Pipeline.TargetList(), Shown);
  EXPECT_TRUE(Pipeline.IsIdle());
}

// Every other command, while a selection is pending, is refused through its own Done at once, and
// the pipeline stays selecting.
TEST_F(TranslationPipeline, AnotherCallDuringASelectionIsRefusedAndCancelEndsTheSelection) {
  struct TCase {
    const char* Name;
    std::function<void(TTranslationPipeline&, const TEnd&)> Start;
  };
  const TCase Cases[] = {
      {"select", [](TTranslationPipeline& P, const TEnd& E) { P.SelectArea(E.Chosen()); }},
      {"select and translate", [](TTranslationPipeline& P, const TEnd& E) { P.SelectAreaAndTranslate(E.Done()); }},
      {"full screen", [](TTranslationPipeline& P, const TEnd& E) { P.SelectFullScreen(E.Done()); }},
      {"mouse", [](TTranslationPipeline& P, const TEnd& E) { P.MouseTranslate(E.Done()); }},
      {"translate", [](TTranslationPipeline& P, const TEnd& E) { P.CaptureAndTranslate(false, E.Done()); }},
  };
  Engine->Lines = {Line(0, "one")};
  Pipeline.SetSelectedRect({0, 0, 50, 50});
  // Starts true, so a false after Cancel shows the callback was handed a value.
  bool Chosen = true;
  TEnd Selection;
  Pipeline.SelectArea([&Chosen, Done = Selection.Done()](bool Result) {
    Chosen = Result;
    Done();
  });
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TEnd Second;
    Case.Start(Pipeline, Second);
    EXPECT_EQ(*Second.Calls, 1) << "refused at once";
    EXPECT_TRUE(Pipeline.IsSelecting());
    EXPECT_FALSE(Pipeline.IsWorking());
  }
  // Runs anything the refused commands may have queued before checking that nothing was copied.
  QCoreApplication::processEvents();
  EXPECT_EQ(Desktop.CopyCount, 0);
  EXPECT_EQ(View.Calls, std::vector<std::string>{"choose"});
  EXPECT_FALSE(Selection.Ran());

  // Cancel ends the pending selection through CancelChoice; the callback gets false and the
  // selected area keeps its earlier value.
  Pipeline.Cancel();
  EXPECT_EQ(*Selection.Calls, 1);
  EXPECT_FALSE(Chosen);
  EXPECT_FALSE(View.Choosing());
  EXPECT_TRUE(Pipeline.IsIdle());
  EXPECT_EQ(Pipeline.SelectedRect(), (TRect{0, 0, 50, 50}));
}

// For each command that copies the screen, a failed copy restores the windows straight after
// hiding them and shows the exception's text.
TEST_F(TranslationPipeline, AFailedCopyBringsTheWindowsBackAndIsShown) {
  struct TCase {
    const char* Name;
    std::function<void(TTranslationPipeline&, const TEnd&)> Start;
  };
  const TCase Cases[] = {
      {"translate", [](TTranslationPipeline& P, const TEnd& E) { P.CaptureAndTranslate(false, E.Done()); }},
      {"full screen", [](TTranslationPipeline& P, const TEnd& E) { P.SelectFullScreen(E.Done()); }},
      {"mouse", [](TTranslationPipeline& P, const TEnd& E) { P.MouseTranslate(E.Done()); }},
  };
  // Every copy throws, so each case fails at the copy step.
  Desktop.OnCopyScreen = [](const TRect&) { throw std::runtime_error("copy failed"); };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Pipeline.SetSelectedRect({0, 0, 50, 50});
    View.Calls.clear();
    View.Errors.clear();
    TEnd End;
    Case.Start(Pipeline, End);
    ASSERT_TRUE(End.Wait());
    EXPECT_EQ(*End.Calls, 1);
    EXPECT_EQ(View.Errors, QStringList{"copy failed"});
    const auto Hide = std::find(View.Calls.begin(), View.Calls.end(), "hide windows");
    ASSERT_NE(Hide, View.Calls.end());
    ASSERT_NE(Hide + 1, View.Calls.end());
    EXPECT_EQ(*(Hide + 1), "restore windows");
    EXPECT_EQ(View.Count("show capture"), 0);
    EXPECT_TRUE(Pipeline.IsIdle());
  }
}

// The engines return no lines, since no lines were set for either scripted engine. Whether the
// shown result is hidden depends on the engine kind and the line mode.
TEST_F(TranslationPipeline, WhatAnEngineThatFindsNothingDoesToTheShownResult) {
  struct TCase {
    const char* Name;
    TOCREngineKind Kind;
    bool TextLine;
    bool Hidden; // the shown result goes out of view
  };
  const TCase Cases[] = {
      {"Tesseract, segments: the result stays", TOCREngineKind::Tesseract, false, false},
      {"Tesseract, lines", TOCREngineKind::Tesseract, true, true},
      {"remote OCR", TOCREngineKind::EasyOCR, false, true},
      // Without the desktop's recogniser, "Windows OCR" finds nothing and
      // leaves the result as it is.
      {"Windows OCR, none in this build", TOCREngineKind::WindowsOCR, false, false},
  };
  // A second scripted engine fills the slot for the other engine kind, so both kinds have an
  // engine.
  Pipeline.SetEngine(TOCREngineKind::EasyOCR, std::make_unique<TScriptedEngine>());
  Pipeline.SetSelectedRect({0, 0, 40, 40});
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    View.Calls.clear();
    Pipeline.Options.Engine = Case.Kind;
    Pipeline.Options.TextLine = Case.TextLine;
    Translate();
    EXPECT_EQ(View.Count("hide translation") == 1, Case.Hidden);
    EXPECT_EQ(View.Count("show translation"), 0);
    EXPECT_TRUE(View.Errors.empty());
  }
  // An empty read never reaches the server.
  EXPECT_TRUE(Server.Requests().empty());
}

// Whether recognition enhances the capture: only with [OCR] Enhance on (the
// default) and no threshold chosen in the preprocessing picker.
struct TEnhanceCase {
  // nullptr leaves the setting unwritten, so the default applies.
  const char* Stored; // [OCR] Enhance, or none
  // -1 means no threshold was chosen; with Enhance on, only -1 enhances, and 0 counts as chosen.
  int32_t Threshold;
  bool Enhanced;
};
const TEnhanceCase EnhanceCases[] = {
    {nullptr, -1, true}, {"1", -1, true}, {"0", -1, false}, {"1", 128, false}, {"1", 0, false},
};

TEST_F(TranslationPipeline, TheEngineEnhancesWhenTheSettingIsOnAndNoThresholdWasChosen) {
  Pipeline.SetSelectedRect({0, 0, 40, 40});
  for (const TEnhanceCase& Case : EnhanceCases) {
    // Writes are not undone between cases, so the unwritten case must run first to see the
    // default.
    SCOPED_TRACE(testing::Message() << (Case.Stored ? Case.Stored : "none") << ", threshold " << Case.Threshold);
    if (Case.Stored)
      Settings.WriteString("OCR", "Enhance", Case.Stored);
    Pipeline.SetOCRThreshold(Case.Threshold);
    // Reset so that a recognition that never ran leaves nullopt and fails the check.
    Engine->Enhanced.reset();
    Translate();
    EXPECT_EQ(Engine->Enhanced, Case.Enhanced);
  }
}

// With no engine for the kind, the job ends with an error and the pipeline returns to idle.
TEST_F(TranslationPipeline, AMissingTesseractIsShownAsAnError) {
  Pipeline.SetEngine(TOCREngineKind::Tesseract, nullptr);
  // Cleared so TearDown does not touch an engine the pipeline has freed.
  Engine = nullptr;
  Pipeline.SetSelectedRect({0, 0, 40, 40});
  Translate();
  EXPECT_EQ(View.Errors, QStringList{"Tesseract library is not loaded"});
  EXPECT_TRUE(Pipeline.IsIdle());
}

// With a 1000 ms deadline, a "slow" text is cut off. The records answered in time are shown, and
// the message gives how many came back.
TEST_F(TranslationPipeline, PastItsDeadlineTheTranslationShowsTheRecordsDoneAndSaysSo) {
  struct TCase {
    const char* Name;
    std::vector<const char*> Texts;
    QString Message;            // a part of the error shown
    std::vector<QString> Shown; // none: the result shown before stays
  };
  const TCase Cases[] = {
      {"the only text cut", {"slow"}, "1개 중 0개만", {}},
      // Texts go out side by side: those after the late one are answered
      // and shown too.
      {"the third text cut", {"one", "two", "slow", "four"}, "4개 중 3개만", {"T:one", "T:two", "T:four"}},
  };
  ShowEarlierResult();
  Pipeline.SetTranslationDeadline(std::chrono::milliseconds(1000));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    View.Errors.clear();
    const TIteratorResultList Before = Pipeline.TargetList();
    const size_t Sent = Server.Requests().size();
    Engine->Lines.clear();
    for (const char* Text : Case.Texts)
      Engine->Lines.push_back(Line(int32_t(Engine->Lines.size()) * 30, Text));
    Translate();
    ASSERT_EQ(View.Errors.size(), 1);
    EXPECT_TRUE(View.Errors[0].contains(Case.Message)) << View.Errors[0].toStdString();
    // When nothing was answered, the result shown before stays as it was.
    if (Case.Shown.empty()) {
      EXPECT_EQ(Pipeline.TargetList(), Before);
    } else {
      EXPECT_EQ(Texts(Pipeline.TargetList()), Case.Shown);
      EXPECT_EQ(View.Shown, Pipeline.TargetList());
    }
    // Every text was sent, including the late one.
    EXPECT_EQ(Server.Requests().size() - Sent, Case.Texts.size());
  }
}

// One record past MaxTranslatedSegments stops the job before any request; the message names the
// limit, checked here as 2000.
TEST_F(TranslationPipeline, AResultWithMoreTextsThanTheLimitIsNeitherSentNorShown) {
  Pipeline.SetSelectedRect({0, 0, 400, 200});
  Pipeline.Options.TextLine = true;
  Engine->Lines.assign(MaxTranslatedSegments + 1, Line(0, "x"));
  Translate();
  ASSERT_EQ(View.Errors.size(), 1);
  EXPECT_TRUE(View.Errors[0].contains("2000")) << View.Errors[0].toStdString();
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_EQ(View.Count("show translation"), 0);
  EXPECT_TRUE(Pipeline.TargetList().empty());
}

// Cancel during each step of a job: the shown result stays, nothing is
// said, and the job's Done still runs once its step has ended.
TEST_F(TranslationPipeline, AJobCancelledDuringRecognitionOrTranslationShowsNothing) {
  ShowEarlierResult();
  const TIteratorResultList Before = Pipeline.TargetList();

  // During recognition: the engine is held until after the cancel.
  Engine->Lines = {Line(0, "one")};
  // Held so that the cancel lands while recognition is under way.
  Engine->Hold = true;
  Engine->Entered = false;
  TEnd Recognising;
  Pipeline.CaptureAndTranslate(false, Recognising.Done());
  ASSERT_TRUE(QTest::qWaitFor([this] { return Engine->Entered.load(); }, WaitMs));
  Pipeline.Cancel();
  // Gives the worker a moment, to show that Done does not run while the engine is still held.
  QTest::qWait(20);
  EXPECT_FALSE(Recognising.Ran()) << "Done waits for the engine's step";
  EXPECT_TRUE(Pipeline.IsWorking());
  Engine->Hold = false;
  ASSERT_TRUE(Recognising.Wait());
  EXPECT_EQ(*Recognising.Calls, 1);
  // The one request is "earlier" from ShowEarlierResult.
  EXPECT_EQ(Server.Requests().size(), 1u) << "nothing of the cancelled job was sent";

  // During translation: the server answers only when the test ends, so the
  // job ends by giving the exchange up.
  Engine->Lines = {Line(0, "slow")};
  TEnd Translating;
  Pipeline.CaptureAndTranslate(false, Translating.Done());
  // Cancels only once "slow" has reached the server.
  ASSERT_TRUE(QTest::qWaitFor([this] { return Server.Requests().size() == 2; }, WaitMs));
  Pipeline.Cancel();
  // The server would hold "slow" for 20 s, so a Done within WaitMs shows the request was given up.
  ASSERT_TRUE(Translating.Wait()) << "the exchange was not given up";
  EXPECT_EQ(*Translating.Calls, 1);

  EXPECT_EQ(View.Count("show translation"), 0);
  EXPECT_EQ(View.Count("hide translation"), 0);
  EXPECT_TRUE(View.Errors.empty()) << View.Errors.join('\n').toStdString();
  EXPECT_EQ(Pipeline.TargetList(), Before);
  EXPECT_TRUE(Pipeline.IsIdle());

  // The pipeline works on as before.
  Engine->Lines = {Line(0, "after")};
  // A new job after both cancels translates as usual.
  Translate();
  EXPECT_EQ(Texts(Pipeline.TargetList()), std::vector<QString>{"T:after"});
}

// While a job is in recognition, every other command is refused at once. The held job then
// finishes and shows its own result.
TEST_F(TranslationPipeline, ACallWhileAJobRunsIsRefusedAndTheJobsResultIsShown) {
  struct TCase {
    const char* Name;
    std::function<void(TTranslationPipeline&, const TEnd&)> Start;
  };
  const TCase Cases[] = {
      {"select", [](TTranslationPipeline& P, const TEnd& E) { P.SelectArea(E.Chosen()); }},
      {"select and translate", [](TTranslationPipeline& P, const TEnd& E) { P.SelectAreaAndTranslate(E.Done()); }},
      {"full screen", [](TTranslationPipeline& P, const TEnd& E) { P.SelectFullScreen(E.Done()); }},
      {"mouse", [](TTranslationPipeline& P, const TEnd& E) { P.MouseTranslate(E.Done()); }},
      {"translate", [](TTranslationPipeline& P, const TEnd& E) { P.CaptureAndTranslate(false, E.Done()); }},
  };
  Pipeline.SetSelectedRect({0, 0, 400, 200});
  Pipeline.Options.TextLine = true;
  Engine->Lines = {Line(0, "first")};
  Engine->Hold = true;
  TEnd First;
  Pipeline.CaptureAndTranslate(false, First.Done());
  ASSERT_TRUE(QTest::qWaitFor([this] { return Engine->Entered.load(); }, WaitMs));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TEnd Second;
    Case.Start(Pipeline, Second);
    EXPECT_EQ(*Second.Calls, 1) << "refused at once";
  }
  // Only the first job copied the screen, and no refused command began a selection.
  EXPECT_EQ(Desktop.CopyCount, 1);
  EXPECT_EQ(View.Count("choose"), 0);
  EXPECT_EQ(View.Count("hide translation"), 0);
  EXPECT_FALSE(First.Ran());

  // Released only after all the refusals, so each was made while the job ran.
  Engine->Hold = false;
  ASSERT_TRUE(First.Wait());
  EXPECT_EQ(*First.Calls, 1);
  EXPECT_EQ(Texts(View.Shown), std::vector<QString>{"T:first"});
  EXPECT_EQ(Pipeline.SelectedRect(), (TRect{0, 0, 400, 200}));
  EXPECT_TRUE(View.Errors.empty());
}

} // namespace

namespace {

// The fake desktop service offers these two; a stored OCRLanguage of 1 picks Korean.
const TOcrLanguage English{"en-US", "English (United States)", "English (United States)", "Latin"};
const TOcrLanguage Korean{"ko-KR", "Korean (South Korea)", "한국어 (대한민국)", "Korean"};

// A word box as x, y, width and height in floats, in the units the service reports.
TRtOcr::TWord Word(const char* Text, float X, float Y, float Width, float Height) {
  return {Text, {X, Y, Width, Height}};
}

// Turns the lines the tests describe into the service result the fake returns, copying each word's
// text and box.
TOcrResult ServiceResult(const TRtOcr::TLines& Lines) {
  TOcrResult Result;
  for (const TRtOcr::TLine& Line : Lines) {
    TOcrLine& Added = Result.Lines.emplace_back();
    Added.Text = Line.Text;
    for (const TRtOcr::TWord& W : Line.Words)
      Added.Words.push_back(
          {W.Text, {W.BoundingRect.X, W.BoundingRect.Y, W.BoundingRect.Width, W.BoundingRect.Height}});
  }
  return Result;
}

// The pipeline with the desktop's recogniser wired as the main window wires it.
class WindowsOCRPipeline : public TranslationPipeline {
protected:
  // The base SetUp runs first, so the server URL and the scripted engine are in place. The area
  // 100, 100 to 500, 300 gives a 400 × 200 capture.
  void SetUp() override {
    TranslationPipeline::SetUp();
    Desktop.Ocr.Languages = {English, Korean};
    Pipeline.SetRtOcr(&RtOcr);
    Pipeline.SetOCRLanguages(RtOcr.GetAvailableLanguages());
    Pipeline.Options.Engine = TOCREngineKind::WindowsOCR;
    Pipeline.SetSelectedRect({100, 100, 500, 300});
  }
  // The service ends the oldest recognition on its thread; the result
  // reaches the pipeline through the event loop.
  void Finish(TOcrAsyncStatus Status, const TRtOcr::TLines& Lines = {}) {
    // The copy comes from the worker first, then recognition starts.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Desktop.Ocr.Pending() > 0; }, WaitMs));
    // Fails the test at once if the fake service could not end a recognition.
    ASSERT_TRUE(Desktop.Ocr.Complete(Status, ServiceResult(Lines)));
  }
  // A translation of the selected area whose recognition the service ends
  // with Status and Lines.
  void TranslateWith(TOcrAsyncStatus Status, const TRtOcr::TLines& Lines = {}) {
    // The Done is checked before Finish, to show the job waits for the service's answer.
    TEnd End;
    Pipeline.CaptureAndTranslate(false, End.Done());
    EXPECT_FALSE(End.Ran()) << "the service answers later";
    Finish(Status, Lines);
    ASSERT_TRUE(End.Wait());
    EXPECT_EQ(*End.Calls, 1);
  }

  // Wraps the fake service the platform gives; the pipeline reaches it through SetRtOcr.
  TRtOcr RtOcr{Desktop.Ocr};
};

TEST_F(WindowsOCRPipeline, RecognisesTheCaptureInTheConfiguredLanguageAndTranslatesTheLinesWhenTheyArrive) {
  // Index 1 into {English, Korean}.
  Settings.Write(::Settings::OCRLanguage, 1);
  Pipeline.Options.TextLine = true;
  TEnd End;
  Pipeline.CaptureAndTranslate(false, End.Done());
  ASSERT_TRUE(QTest::qWaitFor([this] { return Desktop.Ocr.Operations.size() == 1; }, WaitMs));
  EXPECT_EQ(Desktop.Ocr.Operations[0]->Language(), Korean);
  EXPECT_EQ(Desktop.Ocr.Operations[0]->Bitmap()->Width(), 400);
  EXPECT_EQ(Desktop.Ocr.Operations[0]->Bitmap()->Height(), 200);
  // Lets posted events run, to show that nothing is shown before the service answers.
  QCoreApplication::processEvents();
  EXPECT_EQ(View.Count("show translation"), 0) << "nothing before the result";

  // "one" spans 10..50 × 10..30 and "two" spans 60..100 × 12..32, so the first line's box is 10,
  // 10 to 100, 32.
  Finish(TOcrAsyncStatus::Completed, {{"one two", {Word("one", 10, 10, 40, 20), Word("two", 60, 12, 40, 20)}},
                                      {"three", {Word("three", 10, 100, 60, 20)}}});
  ASSERT_TRUE(End.Wait());
  ASSERT_EQ(View.Shown.size(), 2u);
  EXPECT_EQ(View.Shown[0].Text, "T:one two");
  EXPECT_EQ((TRect{View.Shown[0].Left, View.Shown[0].Top, View.Shown[0].Right, View.Shown[0].Bottom}),
            (TRect{10, 10, 100, 32}));
  EXPECT_EQ(View.Shown[1].Text, "T:three");
  EXPECT_EQ(View.ShownArea, (TRect{100, 100, 500, 300}));
}

TEST_F(WindowsOCRPipeline, TheMenusLineByLineChoiceDecidesNotTheStoredSetting) {
  const TRtOcr::TLines Lines = {{"first", {Word("first", 10, 10, 80, 20)}},
                                {"second", {Word("second", 10, 32, 90, 20)}}};
  // Records and segments are worked out the way the pipeline works them out, to compare with what
  // it shows.
  const TIteratorResultList Records = TTranslationPipeline::RecordsOfLines(Lines);
  const TIteratorResultList Segments = GroupingToSegment(Records);
  ASSERT_EQ(Segments.size(), 1u) << "the two lines make one segment";
  for (const bool TextLine : {false, true}) {
    SCOPED_TRACE(TextLine ? "lines" : "segments");
    // The stored setting is the opposite of the option, so the result proves the option decides.
    Settings.Write(::Settings::TextLine, !TextLine);
    Pipeline.Options.TextLine = TextLine;
    TranslateWith(TOcrAsyncStatus::Completed, Lines);
    const TIteratorResultList& Expected = TextLine ? Records : Segments;
    ASSERT_EQ(View.Shown.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
      EXPECT_EQ(View.Shown[I].Text, "T:" + Expected[I].Text);
      EXPECT_EQ(View.Shown[I].Left, Expected[I].Left);
      EXPECT_EQ(View.Shown[I].Bottom, Expected[I].Bottom);
    }
  }
}

// A cancelled recognition leaves the shown result in view. A completed one with no lines hides it,
// and neither sends anything.
TEST_F(WindowsOCRPipeline, CancelledAndEmptyResults) {
  struct TCase {
    TOcrAsyncStatus Status;
    bool Hidden;
  };
  for (const TCase& Case : {TCase{TOcrAsyncStatus::Canceled, false}, TCase{TOcrAsyncStatus::Completed, true}}) {
    View.Calls.clear();
    TranslateWith(Case.Status);
    EXPECT_EQ(View.Count("hide translation") == 1, Case.Hidden);
    EXPECT_EQ(View.Count("show translation"), 0);
    EXPECT_TRUE(View.Errors.empty());
  }
  EXPECT_TRUE(Server.Requests().empty());
}

// Every failure reaches the user; a recognition the service reports as
// failed is one.
TEST_F(WindowsOCRPipeline, AFailedRecognitionIsShownAndKeepsTheResult) {
  // TranslateWith asserts Done ran once; here the failure must also reach the user, without hiding
  // or showing a result.
  TranslateWith(TOcrAsyncStatus::Error);
  EXPECT_EQ(View.Errors.size(), 1) << "a failed recognition says nothing";
  EXPECT_EQ(View.Count("hide translation"), 0);
  EXPECT_EQ(View.Count("show translation"), 0);
}

TEST_F(WindowsOCRPipeline, ALanguageNumberOutsideTheListSaysSoAndStartsNothing) {
  struct TCase {
    int Index;
    int Languages;
  };
  // Indexes past either end of a two-language list, and any index into an empty list.
  for (const TCase& Case : {TCase{2, 2}, TCase{-1, 2}, TCase{0, 0}, TCase{5, 0}}) {
    SCOPED_TRACE(testing::Message() << Case.Index << " of " << Case.Languages);
    View.Errors.clear();
    Settings.Write(::Settings::OCRLanguage, Case.Index);
    // Shrinking to 2 keeps both languages; shrinking to 0 leaves none.
    Desktop.Ocr.Languages.resize(std::size_t(Case.Languages));
    // Hands the pipeline the shrunken list, since the pipeline holds the list it was last given.
    Pipeline.SetOCRLanguages(RtOcr.GetAvailableLanguages());
    TEnd End;
    Pipeline.CaptureAndTranslate(false, End.Done());
    ASSERT_TRUE(End.Wait());
    ASSERT_EQ(View.Errors.size(), 1);
    // The message names both the stored index and the number of languages.
    EXPECT_TRUE(View.Errors[0].contains(QStringLiteral("%1번").arg(Case.Index))) << View.Errors[0].toStdString();
    EXPECT_TRUE(View.Errors[0].contains(QStringLiteral("%1개").arg(Case.Languages))) << View.Errors[0].toStdString();
    EXPECT_TRUE(Desktop.Ocr.Operations.empty());
    EXPECT_FALSE(RtOcr.Busy());
    EXPECT_TRUE(Pipeline.IsIdle());
  }
}

TEST_F(WindowsOCRPipeline, TheServiceEnhancesWhenTheSettingIsOnAndNoThresholdWasChosen) {
  for (const TEnhanceCase& Case : EnhanceCases) {
    SCOPED_TRACE(testing::Message() << (Case.Stored ? Case.Stored : "none") << ", threshold " << Case.Threshold);
    if (Case.Stored)
      Settings.WriteString("OCR", "Enhance", Case.Stored);
    Pipeline.SetOCRThreshold(Case.Threshold);
    // A cancelled recognition ends the job without translating; only the flag of the operation it
    // started is checked.
    TranslateWith(TOcrAsyncStatus::Canceled);
    ASSERT_FALSE(Desktop.Ocr.Operations.empty());
    EXPECT_EQ(Desktop.Ocr.Operations.back()->Enhance(), Case.Enhanced);
  }
}

// A second command, while the service still works on the first, is refused at once. Once the first
// ends, the next command starts a second operation.
TEST_F(WindowsOCRPipeline, ASecondCommandWhileTheServiceWorksIsRefused) {
  TEnd First, Second;
  Pipeline.CaptureAndTranslate(false, First.Done());
  Pipeline.CaptureAndTranslate(false, Second.Done());
  EXPECT_TRUE(Second.Ran());
  ASSERT_TRUE(QTest::qWaitFor([this] { return Desktop.Ocr.Operations.size() == 1; }, WaitMs));
  Finish(TOcrAsyncStatus::Completed, {{"one", {Word("one", 10, 10, 40, 20)}}});
  ASSERT_TRUE(First.Wait());
  EXPECT_EQ(Texts(View.Shown), std::vector<QString>{"T:one"});
  TranslateWith(TOcrAsyncStatus::Canceled);
  EXPECT_EQ(Desktop.Ocr.Operations.size(), 2u);
}

// A cancel while the service works makes the pipeline wait for its answer, then drop it, even when
// it brings text.
TEST_F(WindowsOCRPipeline, AJobCancelledDuringRecognitionShowsNothing) {
  TEnd End;
  Pipeline.CaptureAndTranslate(false, End.Done());
  ASSERT_TRUE(QTest::qWaitFor([this] { return Desktop.Ocr.Pending() > 0; }, WaitMs));
  Pipeline.Cancel();
  QCoreApplication::processEvents();
  EXPECT_FALSE(End.Ran()) << "Done waits for the service's answer";
  // The answer comes after all, with text.
  Finish(TOcrAsyncStatus::Completed, {{"one", {Word("one", 10, 10, 40, 20)}}});
  ASSERT_TRUE(End.Wait());
  EXPECT_EQ(*End.Calls, 1);
  EXPECT_TRUE(View.Calls.end() == std::find(View.Calls.begin(), View.Calls.end(), "show translation"));
  EXPECT_EQ(View.Count("hide translation"), 0);
  EXPECT_TRUE(View.Errors.empty());
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_TRUE(Pipeline.IsIdle());
}

// Mouse translation recognises the whole screen with the chosen engine and
// shows the paragraph under the pointer alone, over that paragraph; the
// selected area and its capture stay as they were.
TEST_F(WindowsOCRPipeline, MouseTranslationShowsOnlyTheParagraphUnderThePointerWithEveryEngine) {
  // Two lines that make one paragraph, and one far below them.
  const TRtOcr::TLines Lines = {
      {"Hello there,", {Word("Hello", 300, 400, 60, 20), Word("there,", 370, 401, 70, 20)}},
      {"dear reader.", {Word("dear", 300, 425, 50, 20), Word("reader.", 360, 425, 80, 20)}},
      {"Bye", {Word("Bye", 300, 800, 40, 20)}},
  };
  // The first two lines are 25 rows apart and group into one paragraph; "Bye", far below, is a
  // second one.
  const TIteratorResultList Records = TTranslationPipeline::RecordsOfLines(Lines);
  const TIteratorResultList Segments = GroupingToSegment(Records);
  ASSERT_EQ(Segments.size(), 2u);
  const TIteratorResult& Paragraph = Segments[0];
  const TRect ParagraphRect{Paragraph.Left, Paragraph.Top, Paragraph.Right, Paragraph.Bottom};
  // (330, 435) lies inside "dear", which spans 300..350 × 425..445.
  Desktop.Cursor = QPoint(330, 435); // over "dear", the paragraph's second line

  struct TCase {
    const char* Name;
    TOCREngineKind Kind;
  };
  // Gives the other engine kind a scripted engine of its own for its case.
  Pipeline.SetEngine(TOCREngineKind::EasyOCR, std::make_unique<TScriptedEngine>());
  for (const TCase& Case : {TCase{"Tesseract", TOCREngineKind::Tesseract}, TCase{"remote OCR", TOCREngineKind::EasyOCR},
                            TCase{"Windows OCR", TOCREngineKind::WindowsOCR}}) {
    SCOPED_TRACE(Case.Name);
    Pipeline.Options.Engine = Case.Kind;
    if (Case.Kind != TOCREngineKind::WindowsOCR)
      static_cast<TScriptedEngine*>(Pipeline.Engine(Case.Kind))->Lines = Records;
    // A translation of the selected area first, whose capture must survive;
    // the screen has a colour of its own for each engine.
    Desktop.Screen = QImage(Desktop.ScreenSize, QImage::Format_RGB32);
    // The red level depends on the engine kind, so each case's capture differs from the last.
    Desktop.Screen.fill(QColor(int(Case.Kind) * 60, 90, 30));
    Pipeline.Options.OCROnly = true;
    if (Case.Kind == TOCREngineKind::WindowsOCR)
      TranslateWith(TOcrAsyncStatus::Completed, Lines);
    else
      Translate();
    Pipeline.Options.OCROnly = false;
    // This capture of the selected area must still be there, unchanged, after the mouse
    // translation.
    ASSERT_TRUE(Pipeline.ScreenBitmap().has_value());
    const QImage Capture = *Pipeline.ScreenBitmap();
    // The screen changes before the pointer's translation.
    Desktop.Screen = QImage(Desktop.ScreenSize, QImage::Format_RGB32);
    Desktop.Screen.fill(Qt::white);
    const size_t Sent = Server.Requests().size();
    View.Shown.clear();

    TEnd End;
    Pipeline.MouseTranslate(End.Done());
    if (Case.Kind == TOCREngineKind::WindowsOCR) {
      // Mouse translation recognises the whole 1920 × 1080 screen, not the selected area.
      ASSERT_TRUE(QTest::qWaitFor([this] { return Desktop.Ocr.Pending() == 1; }, WaitMs));
      EXPECT_EQ(Desktop.Ocr.Operations.back()->Bitmap()->Width(), 1920);
      EXPECT_EQ(Desktop.Ocr.Operations.back()->Bitmap()->Height(), 1080);
      Finish(TOcrAsyncStatus::Completed, Lines);
    }
    ASSERT_TRUE(End.Wait());
    EXPECT_EQ(*End.Calls, 1);
    if (Case.Kind != TOCREngineKind::WindowsOCR) {
      EXPECT_EQ(static_cast<TScriptedEngine*>(Pipeline.Engine(Case.Kind))->Seen, QSize(1920, 1080));
    }

    ASSERT_EQ(View.Shown.size(), 1u);
    EXPECT_EQ(View.Shown[0].Text, "T:" + Paragraph.Text);
    // The record sits inside ShownArea, which is the paragraph's own rectangle, not the screen.
    EXPECT_EQ(View.Shown[0].Left, 2);
    EXPECT_EQ(View.Shown[0].Top, 2);
    EXPECT_EQ(View.ShownArea, ParagraphRect);
    // Only the paragraph under the pointer is sent, not "Bye".
    EXPECT_EQ(Server.Requests().size() - Sent, 1u) << "only the paragraph is sent";
    EXPECT_EQ(Pipeline.SelectedRect(), (TRect{100, 100, 500, 300}));
    ASSERT_TRUE(Pipeline.ScreenBitmap().has_value());
    EXPECT_EQ(*Pipeline.ScreenBitmap(), Capture);
    EXPECT_TRUE(View.Errors.empty());
  }
}

// Words A, B and C in every order give the box 3, 4.9 to 50.5, 15.0. Rounding each edge up gives
// 3, 5, 51, 15.
TEST(RecordsOfLines, EachLineBoxEnclosesItsWordsInAnyOrderWithEdgesRoundedUp) {
  const TRtOcr::TWord A = Word("alpha", 10.2f, 4.9f, 20.1f, 10.0f); // right 30.3
  const TRtOcr::TWord B = Word("beta", 40.5f, 5.5f, 10.0f, 9.5f);   // right 50.5, bottom 15.0
  const TRtOcr::TWord C = Word("gamma", 3.0f, 6.0f, 5.0f, 8.0f);    // the leftmost, last in order
  // Three orders, so the box must come from the least and greatest edges, not from the first and
  // last word.
  for (const TRtOcr::TWords& Words : {TRtOcr::TWords{A, B, C}, TRtOcr::TWords{C, B, A}, TRtOcr::TWords{B, C, A}}) {
    const TIteratorResultList Records = TTranslationPipeline::RecordsOfLines({{"alpha beta gamma", Words}});
    ASSERT_EQ(Records.size(), 1u);
    const TIteratorResult& Record = Records[0];
    EXPECT_EQ((TRect{Record.Left, Record.Top, Record.Right, Record.Bottom}), (TRect{3, 5, 51, 15}));
    EXPECT_EQ(Record.Text, "alpha beta gamma");
    // From the unrounded height 10.1: Ceil(7.07) = 8, where the rounded box would give 7.
    EXPECT_EQ(Record.FFontSize, 8);
    EXPECT_EQ(Record.Count, 0);
    EXPECT_EQ(Record.MaxLength, 0);
  }
  // A line with no words gives no record.
  EXPECT_TRUE(TTranslationPipeline::RecordsOfLines({{"no words", {}}}).empty());
  // Edges outside the int32 range come out clamped to INT32_MIN and INT32_MAX.
  const TIteratorResultList Huge = TTranslationPipeline::RecordsOfLines({{"far", {Word("far", -1e30f, 0, 2e30f, 1)}}});
  ASSERT_EQ(Huge.size(), 1u);
  EXPECT_EQ(Huge[0].Left, INT32_MIN);
  EXPECT_EQ(Huge[0].Right, INT32_MAX);
}

} // namespace
