/*
 * Tests the settings dialog against a Config.ini in a temporary folder: each test builds the
 * dialog over a TConfigIni, drives its widgets or the modal dialogs it opens through TNextDialog
 * and TMessageBoxAnswerer, then checks the file's bytes, lines or keys. Confirming writes every
 * key back in a fixed order, while cancelling or a refused value leaves the file as it was. The
 * language fields fill from a loopback server's /health answer without holding the dialog open. A
 * last test opens the dialog through the main window's setup action on the fake platform and
 * checks that the window's options follow the file.
 */
#include "app/SetupForm.h"
#include "app/Application.h"
#include "app/UnitFormOCR.h"
#include "platform/fake/FakePlatform.h"
#include "settings/ConfigIni.h"
#include "text/LoopbackServer.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/TestRuntime.h"

namespace {

// The OCR language names handed to the dialog: a stored OCR Language of 1 selects the second, and
// 2 is already one past the end.
const QStringList Languages = {QStringLiteral("English (United States)"), QStringLiteral("한국어")};

// Each test gets a fresh temporary folder; Ini is declared after Dir, and members are initialised
// in declaration order, so IniPath already has a folder to point into.
class SetupForm : public ::testing::Test {
protected:
  QString IniPath() const { return Dir.filePath(QStringLiteral("Config.ini")); }
  // Writes Data as the whole file, so a test can later compare FileData against the same bytes.
  void WriteFile(const QByteArray& Data) {
    QFile File(IniPath());
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
  }
  QByteArray FileData() const {
    QFile File(IniPath());
    // "<no file>" takes the place of a file that cannot be opened, so a missing file never
    // compares equal to an empty one.
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<no file>");
  }
  // The file's non-empty lines, section headers included, in file order.
  QStringList FileLines() const {
    // Blank lines and the empty piece after the final newline are dropped, so the comparison sees
    // only keys and section headers.
    QStringList Lines = QString::fromUtf8(FileData()).split(QLatin1Char('\n'));
    Lines.removeAll(QString());
    return Lines;
  }

  QTemporaryDir Dir;
  TConfigIni Ini{IniPath()};
};

// With no file, every value comes from the dialog's defaults, and the expected list fixes both the
// order of the sections and the order of keys inside each.
TEST_F(SetupForm, ConfirmingWithoutChangesWritesEveryKeyInOrderWithTheDialogsDefaults) {
  TFormSetup Dialog(Ini, Languages);
  Dialog.show();
  // The swatch shows the painting default while the stored text is the
  // dialog's own.
  EXPECT_EQ(Dialog.plTextBackColor->Color(), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(Dialog.plTextBackColor->Caption(), "$00E2E2E2");
  EXPECT_EQ(Dialog.plColor->Color(), QColor(Qt::black));
  // The preprocess checkbox stays hidden, yet its key is still written, as Preprocess=0.
  EXPECT_TRUE(Dialog.chkOCRPreprocess->isHidden());
  EXPECT_TRUE(Dialog.chkEnhance->isVisible());
  Dialog.btnOK->click();
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);
  EXPECT_EQ(FileLines(), QStringList({
                             "[Translation]",       "Server=http://127.0.0.1:5000",
                             "SourceLanguage=en",   "TargetLanguage=ko",
                             "TextLine=0",          "AutoInterval=2000",
                             "[TranslationWindow]", "Timer=0",
                             "FontName=맑은 고딕",  "FontSize=14",
                             "FontColor=clBlack",   "TextBackColor=$00E2E2E2",
                             "Overlay=1",           "[OCR]",
                             "Preprocess=0",        "Engine=Tesseract",
                             "Language=0",          "OCRResult=0",
                             "Enhance=1",           "[General]",
                             "HotKey1=Ctrl+Alt+C",  "HotKey2=Ctrl+Alt+T",
                             "HotKey3=Ctrl+Alt+A",  "HotKey4=Ctrl+Alt+F",
                             "HotKey5=Ctrl+Alt+Z",
                         }));
}

TEST_F(SetupForm, StoredValuesAreShownAndWrittenBackUnchanged) {
  // Every key holds a value other than its default, including language codes with region and
  // script parts and a font size of 0, so each field must carry its value through unchanged.
  WriteFile("[Translation]\nServer=http://10.0.0.1:8080\nSourceLanguage=pt_BR\nTargetLanguage=zh-Hans\nTextLine=1\n"
            "AutoInterval=750\n"
            "[TranslationWindow]\nTimer=7\nFontName=굴림체\nFontSize=0\nFontColor=$00112233\n"
            "TextBackColor=clInfoBk\nOverlay=0\n"
            "[OCR]\nPreprocess=1\nEngine=EasyOCR\nLanguage=1\nOCRResult=1\nEnhance=0\n"
            "[General]\nHotKey1=F5\nHotKey2=Ctrl+Cmd+Q\nHotKey3=Shift+F12\nHotKey4=Ctrl+Shift+B\nHotKey5=Ctrl+F1\n");
  const QByteArray Before = FileData();
  TFormSetup Dialog(Ini, Languages);
  Dialog.show();
  EXPECT_EQ(Dialog.ledServer->text(), "http://10.0.0.1:8080");
  EXPECT_EQ(Dialog.cbxSourceLanguage->currentText(), "pt_BR");
  EXPECT_EQ(Dialog.cbxTargetLanguage->currentText(), "zh-Hans");
  EXPECT_EQ(Dialog.nbAutoInterval->value(), 750);
  EXPECT_EQ(Dialog.edFontName->text(), "굴림체");
  EXPECT_EQ(Dialog.plColor->Color(), QColor(0x33, 0x22, 0x11)); // stored blue, green, red
  // Language=1 selects the second entry of Languages.
  EXPECT_EQ(Dialog.cbxOCRLanguages->currentText(), "한국어");
  EXPECT_EQ(Dialog.cbxHotkey2->currentText(), "Ctrl+Cmd+Q");
  Dialog.btnOK->click();
  // Byte equality holds only if the dialog writes the same keys in the same order and the same
  // spelling as the file already has.
  EXPECT_EQ(FileData(), Before);
}

TEST_F(SetupForm, ValuesOutsideTheListsOrRangesAreWrittenAsNoneOrTheNearestEnd) {
  struct TCase {
    const char* Section;
    const char* Key;
    const char* Stored;
    const char* Written;
  };
  // All cases share one file, so each runs with the keys of the earlier cases already rewritten;
  // the dialog is built fresh each time. "$1" reads as the number 1, in range for two languages,
  // and is written back without its prefix; 2 and -4 both fall outside 0..1 and become -1, no
  // language.
  const TCase Cases[] = {
      {"General", "HotKey3", "Ctrl+Alt+1", ""}, // not in the hotkey list
      {"General", "HotKey1", "ctrl+alt+c", ""}, // the list compares case
      {"OCR", "Engine", "tesseract", ""},       // nor an engine name in another case
      {"OCR", "Engine", "Windows OCR", "Windows OCR"},
      {"OCR", "Language", "2", "-1"}, // one past the end of two languages
      {"OCR", "Language", "-4", "-1"},
      {"OCR", "Language", "$1", "1"},
      // Numbers beyond a field's range come back at its nearest end.
      {"TranslationWindow", "FontSize", "300", "255"},
      {"Translation", "AutoInterval", "0", "100"}, // no capture loop without a pause
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Key) + "=" + Case.Stored);
    Ini.WriteString(Case.Section, Case.Key, QString::fromUtf8(Case.Stored));
    TFormSetup Dialog(Ini, Languages);
    Dialog.show();
    Dialog.btnOK->click();
    EXPECT_EQ(Ini.ReadString(Case.Section, Case.Key, "<missing>"), QString::fromUtf8(Case.Written));
  }
}

// 140 keys: 26 Ctrl+Alt letters (0-25), 26 Ctrl+Shift letters (26-51), F1-F12 (52-63), Ctrl+F1-F12
// (64-75), Shift+F1-F12 (76-87), 26 Cmd letters (88-113) and 26 Ctrl+Cmd letters (114-139).
TEST_F(SetupForm, EveryHotkeyListHoldsTheSame140KeysInOrder) {
  const QStringList& Keys = HotKeyList();
  ASSERT_EQ(Keys.size(), 140);
  const std::pair<int, const char*> Marks[] = {
      {0, "Ctrl+Alt+A"}, {25, "Ctrl+Alt+Z"},  {26, "Ctrl+Shift+A"}, {51, "Ctrl+Shift+Z"}, {52, "F1"},
      {63, "F12"},       {64, "Ctrl+F1"},     {76, "Shift+F1"},     {87, "Shift+F12"},    {88, "Cmd+A"},
      {113, "Cmd+Z"},    {114, "Ctrl+Cmd+A"}, {139, "Ctrl+Cmd+Z"}};
  for (const auto& [Index, Text] : Marks)
    EXPECT_EQ(Keys[Index], Text) << Index;
  // removeDuplicates works on a copy, as Keys is a const reference, and returns how many it
  // removed, so 0 means every entry is unique.
  EXPECT_EQ(QStringList(Keys).removeDuplicates(), 0);
  TFormSetup Dialog(Ini, Languages);
  for (QComboBox* Box :
       {Dialog.cbxHotkey1, Dialog.cbxHotkey2, Dialog.cbxHotkey3, Dialog.cbxHotkey4, Dialog.cbxHotkey5}) {
    ASSERT_EQ(Box->count(), 140);
    for (int I = 0; I < 140; ++I)
      ASSERT_EQ(Box->itemText(I), Keys[I]);
    EXPECT_EQ(Box->maxVisibleItems(), 20);
  }
}

TEST_F(SetupForm, CancelLeavesTheFileByteForByteAfterFontAndColoursWerePicked) {
  // Comments, odd spacing and CRLF line ends: all must survive.
  WriteFile("; mine\r\n[TranslationWindow]\r\nFontName = Tahoma\r\nFontColor=clRed\r\n\r\n[Other]\r\nX=1\r\n");
  const QByteArray Before = FileData();
  TFormSetup Dialog(Ini, Languages);
  Dialog.show();
  {
    // TNextDialog acts on the next font dialog to appear, so it must exist before the click that
    // opens the modal dialog; Seen shows the callback ran.
    TNextDialog<QFontDialog> User([](QFontDialog* Fonts) {
      QFont Chosen = Fonts->currentFont();
      Chosen.setFamily(QStringLiteral("Noto Sans CJK KR"));
      Chosen.setPointSize(30);
      Fonts->setCurrentFont(Chosen);
      Fonts->accept();
    });
    Dialog.sbFont->click();
    ASSERT_TRUE(User.Seen);
  }
  // The font's name comes over, its size does not, and the font colour
  // becomes the desktop's window-text colour.
  EXPECT_EQ(Dialog.edFontName->text(), "Noto Sans CJK KR");
  // The size chosen in the font dialog, 30, is not taken; the field keeps its default of 14.
  EXPECT_EQ(Dialog.nbFontSize->value(), 14);
  EXPECT_EQ(Dialog.plColor->Caption(), "clWindowText");
  EXPECT_EQ(Dialog.plColor->Color(), QApplication::palette().color(QPalette::Active, QPalette::Text));
  {
    TNextDialog<QColorDialog> User([](QColorDialog* Colors) {
      Colors->setCurrentColor(QColor(0x12, 0x34, 0x56));
      Colors->accept();
    });
    Dialog.sbTextBackColor->click();
    ASSERT_TRUE(User.Seen);
  }
  // Red 0x12, green 0x34, blue 0x56 are stored in reverse order behind "$00".
  EXPECT_EQ(Dialog.plTextBackColor->Caption(), "$00563412");
  // Button2 is the dialog's cancel button.
  Dialog.Button2->click();
  EXPECT_EQ(Dialog.result(), QDialog::Rejected);
  EXPECT_EQ(FileData(), Before);
}

TEST_F(SetupForm, TheColourDialogOpensWithTheLastColourConfirmedInIt) {
  TFormSetup Dialog(Ini, Languages);
  Dialog.show();
  std::vector<QColor> OpenedWith;
  // Opens the colour dialog from Button and records the colour it opens with; an empty Choice
  // rejects it, any other is set and accepted.
  auto Pick = [&](QToolButton* Button, std::optional<QColor> Choice) {
    TNextDialog<QColorDialog> User([&](QColorDialog* Colors) {
      OpenedWith.push_back(Colors->currentColor());
      if (!Choice)
        return Colors->reject();
      Colors->setCurrentColor(*Choice);
      Colors->accept();
    });
    Button->click();
    ASSERT_TRUE(User.Seen);
  };
  Pick(Dialog.sbFontColor, QColor(Qt::red));
  Pick(Dialog.sbTextBackColor, QColor(Qt::green)); // opens red, not the swatch's grey
  Pick(Dialog.sbFontColor, std::nullopt);          // opens green; cancelled
  Pick(Dialog.sbTextBackColor, QColor(0xE2, 0xE2, 0xE2));
  // Both colour buttons share one remembered colour: each dialog opens with the last colour
  // accepted, whichever button set it, and the cancelled third pick leaves green in place for the
  // fourth.
  EXPECT_EQ(OpenedWith,
            (std::vector<QColor>{QColor(Qt::black), QColor(Qt::red), QColor(Qt::green), QColor(Qt::green)}));
  // A colour with a name is stored by that name, clRed; one without, such as E2E2E2, as $00
  // followed by blue, green and red.
  EXPECT_EQ(Dialog.plColor->Caption(), "clRed");
  EXPECT_EQ(Dialog.plColor->Color(), QColor(Qt::red));
  EXPECT_EQ(Dialog.plTextBackColor->Caption(), "$00E2E2E2");
}

TEST_F(SetupForm, AColourThatIsNoColourFailsShowingWithTheConversionErrorAndWritesNothing) {
  // A background colour that is neither a colour name nor a number.
  WriteFile("[TranslationWindow]\nTextBackColor=greyish\n");
  const QByteArray Before = FileData();
  TMessageBoxAnswerer User;
  TFormSetup Dialog(Ini, Languages);
  QTimer::singleShot(5000, &Dialog, [&] { Dialog.btnOK->click(); }); // a dialog left open fails the test
  // The dialog does not stay up to be confirmed: exec returns Rejected, and the conversion's
  // message reaches the error box.
  EXPECT_EQ(Dialog.exec(), QDialog::Rejected);
  // The error box does not wait: it is answered once it shows.
  ASSERT_TRUE(WaitUntil([&] { return !User.Boxes.empty(); }));
  EXPECT_EQ(User.Texts(), QStringList{"'greyish' is not a valid integer value"});
  EXPECT_EQ(FileData(), Before);
}

TEST_F(SetupForm, AFailedWriteKeepsTheDialogOpenAndTheErrorReachesTheErrorBox) {
  // A folder where the file should be: the replacement cannot happen.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Config.ini")));
  TMessageBoxAnswerer User;
  TFormSetup Dialog(Ini, Languages);
  // The click at 0 ms runs once exec's loop starts; the failed write must leave the dialog open at
  // 300 ms, and the cancel button then ends exec.
  QTimer::singleShot(0, &Dialog, [&] { Dialog.btnOK->click(); });
  QTimer::singleShot(300, &Dialog, [&] {
    EXPECT_TRUE(Dialog.isVisible());
    Dialog.Button2->click();
  });
  EXPECT_EQ(Dialog.exec(), QDialog::Rejected);
  ASSERT_TRUE(WaitUntil([&] { return !User.Boxes.empty(); }));
  ASSERT_EQ(User.Boxes.size(), 1u);
  EXPECT_TRUE(User.Boxes[0].Text.startsWith("Unable to write to ")) << User.Boxes[0].Text.toStdString();
}

// A translation server whose /health lists HealthPairs, and which answers
// only after Delay (or when the test ends).
class THealthServer {
public:
  // Each request waits in 5 ms steps until Delay runs out or FRelease is set, so a long delay
  // holds only as long as the server object lives.
  explicit THealthServer(std::string Pairs, std::chrono::milliseconds Delay = {})
      : FPairs(std::move(Pairs)), FDelay(Delay) {}
  // The destructor body runs before any member is destroyed, so a handler still waiting sees
  // FRelease and returns while FServer shuts down; FPairs and FDelay, declared before FServer,
  // outlive it.
  ~THealthServer() { FRelease = true; }
  QString Url() const { return FServer.Url(); }
  std::size_t Asked() const { return FServer.Requests().size(); }

private:
  std::string FPairs;
  std::chrono::milliseconds FDelay;
  std::atomic<bool> FRelease = false;
  // Paths other than /health get 404, but the same body; FPairs goes into the JSON as written, so
  // a test can hand over malformed entries.
  TLoopbackServer FServer{[this](const httplib::Request& Request, httplib::Response& Response) {
    for (auto Until = std::chrono::steady_clock::now() + FDelay; std::chrono::steady_clock::now() < Until && !FRelease;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (Request.path != "/health")
      Response.status = 404;
    Response.set_content(R"({"engines":["apertium"],"ocr":false,"pairs":)" + FPairs + "}", "application/json");
  }};
};

QStringList Items(const QComboBox* Box) {
  QStringList List;
  for (int I = 0; I < Box->count(); ++I)
    List << Box->itemText(I);
  return List;
}

TEST_F(SetupForm, TheLanguageFieldsOfferTheServersPairsAndSayWhetherItTranslatesTheChosenOne) {
  // Besides two usable pairs, the list holds an entry whose target is markup, one whose source is
  // a number and a bare string. The expected lists are the codes left after those are dropped,
  // sorted, each once: sources en, es and targets ca, en, es.
  THealthServer Server(R"([{"sl":"en","tl":"es","engine":"apertium"},{"sl":"es","tl":"en"},{"sl":"en","tl":"ca"},)"
                       R"({"sl":"en","tl":"<b>x</b>"},{"sl":7,"tl":"ko"},"fr"])");
  WriteFile("[Translation]\nServer=" + Server.Url().toUtf8() + "\nSourceLanguage=de\nTargetLanguage=ko\n");
  TFormSetup Dialog(Ini, Languages);
  Dialog.show();
  ASSERT_TRUE(WaitUntil([&] { return Dialog.cbxSourceLanguage->count() > 0; }));
  // Codes only, each once; the stored pair stays in the fields.
  EXPECT_EQ(Items(Dialog.cbxSourceLanguage), QStringList({"en", "es"}));
  EXPECT_EQ(Items(Dialog.cbxTargetLanguage), QStringList({"ca", "en", "es"}));
  EXPECT_EQ(Dialog.cbxSourceLanguage->currentText(), "de");
  EXPECT_EQ(Dialog.cbxTargetLanguage->currentText(), "ko");
  // de→ko is stored but not among the server's pairs, so the label reports it as missing.
  EXPECT_EQ(Dialog.lblPairs->text(), "서버에 de→ko 번역 엔진이 없습니다.");
  // Index 0 of the source list is en and index 2 of the target list is es, a pair the server
  // lists.
  Dialog.cbxSourceLanguage->setCurrentIndex(0);
  Dialog.cbxTargetLanguage->setCurrentIndex(2);
  EXPECT_EQ(Dialog.lblPairs->text(), "서버가 en→es 번역을 지원합니다.");

  // A server that translates anything through a relay serves every pair.
  THealthServer Relay(R"([{"sl":"*","tl":"*","engine":"relay"}])");
  Dialog.ledServer->setText(Relay.Url());
  // Marking the field modified and sending editingFinished stands for the user's edit, which makes
  // the dialog ask the new server.
  Dialog.ledServer->setModified(true);
  Q_EMIT Dialog.ledServer->editingFinished();
  Dialog.cbxTargetLanguage->setCurrentText(QStringLiteral("ko"));
  ASSERT_TRUE(WaitUntil([&] { return Dialog.lblPairs->text() == "서버가 en→ko 번역을 지원합니다."; }));
  // A wildcard pair gives no code to list, so the source list empties while en→ko still counts as
  // supported.
  EXPECT_EQ(Dialog.cbxSourceLanguage->count(), 0);

  Dialog.btnOK->click();
  EXPECT_EQ(Ini.Read(Settings::SourceLanguage), "en");
  EXPECT_EQ(Ini.Read(Settings::TargetLanguage), "ko");
}

// Neither a slow server nor none at all holds the dialog: the fields keep
// the stored pair and take what is typed, and the dialog closes at once.
TEST_F(SetupForm, ASlowOrAbsentServerLeavesTheFieldsFreeAndTheDialogQuick) {
  // Slow holds each answer 30 s, far past the 2 s the dialog is given to close.
  THealthServer Slow(R"([{"sl":"en","tl":"es"}])", std::chrono::seconds(30));
  struct TCase {
    const char* Name;
    QString Server;
    const char* Shown; // a part of the status once it is known
  };
  // The absent case asks an address where no answer comes, and the label ends with the failure
  // message.
  const TCase Cases[] = {
      {"slow", Slow.Url(), "받는 중"},
      {"absent", UnusedLoopbackUrl(), "서버로부터 언어 목록을 받아오는 데 실패했습니다."},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Ini.Write(Settings::Server, Case.Server);
    Ini.Write(Settings::SourceLanguage, QStringLiteral("ja"));
    QElapsedTimer Clock;
    Clock.start();
    {
      TFormSetup Dialog(Ini, Languages);
      Dialog.show();
      EXPECT_EQ(Dialog.cbxSourceLanguage->currentText(), "ja");
      ASSERT_TRUE(WaitUntil([&] { return Dialog.lblPairs->text().contains(QString::fromUtf8(Case.Shown)); }))
          << Dialog.lblPairs->text().toStdString();
      EXPECT_EQ(Dialog.cbxSourceLanguage->count(), 0);
      // Closed while the slow server holds the question.
      if (Case.Server == Slow.Url()) {
        // Waiting for the request to arrive ensures the dialog closes while the question is still
        // open on the server.
        ASSERT_TRUE(WaitUntil([&] { return Slow.Asked() == 1; }));
      }
      Dialog.cbxSourceLanguage->setCurrentText(QStringLiteral("zh-Hans"));
      Dialog.btnOK->click();
      EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    }
    // The whole case, the dialog's closing included, takes under 2000 ms, so closing never waits
    // out the slow server's delay.
    EXPECT_LT(Clock.elapsed(), 2000);
    EXPECT_EQ(Ini.Read(Settings::SourceLanguage), "zh-Hans");
  }
  // Across both cases only the one request from the slow case reached it.
  EXPECT_EQ(Slow.Asked(), 1u);
}

TEST_F(SetupForm, ALanguageFieldWithoutALanguageCodeIsRefusedAndNothingIsWritten) {
  // Empty, with a space, with punctuation, in Hangul, starting with a hyphen or ending in a digit;
  // one code longer than MaxLanguageCodeLength is added below.
  const char* const Bad[] = {"", "e n", "en!", "한국어", "-en", "en1"};
  for (const QString& Code : [&] {
         QStringList Codes;
         for (const char* Text : Bad)
           Codes << QString::fromUtf8(Text);
         Codes << QString(MaxLanguageCodeLength + 1, QLatin1Char('a'));
         return Codes;
       }()) {
    SCOPED_TRACE(Code.toStdString());
    WriteFile("[Translation]\nServer=" + UnusedLoopbackUrl().toUtf8() + "\n");
    const QByteArray Before = FileData();
    TMessageBoxAnswerer User;
    TFormSetup Dialog(Ini, Languages);
    QTimer::singleShot(0, &Dialog, [&] {
      Dialog.cbxTargetLanguage->setCurrentText(Code);
      Dialog.btnOK->click();
    });
    QTimer::singleShot(300, &Dialog, [&] {
      EXPECT_TRUE(Dialog.isVisible());
      Dialog.Button2->click();
    });
    EXPECT_EQ(Dialog.exec(), QDialog::Rejected);
    ASSERT_TRUE(WaitUntil([&] { return !User.Boxes.empty(); }));
    // The message quotes at most MaxLanguageCodeLength + 8 characters of the field, which for
    // every code here but the long one is the whole code.
    EXPECT_TRUE(User.Boxes[0].Text.startsWith("번역 언어 '" + Code.left(MaxLanguageCodeLength + 8) +
                                              "'은(는) 언어 코드가 아닙니다."))
        << User.Boxes[0].Text.toStdString();
    EXPECT_EQ(FileData(), Before);
  }
  // Codes of every shape a server uses are taken, without the spaces around.
  for (const char* Code : {"en", "ko", "pt_BR", "zh-Hans", "sr-Latn-RS", "EN"}) {
    Ini.Write(Settings::Server, UnusedLoopbackUrl());
    TFormSetup Dialog(Ini, Languages);
    Dialog.show();
    Dialog.cbxSourceLanguage->setCurrentText(QStringLiteral(" %1 ").arg(Code));
    Dialog.btnOK->click();
    EXPECT_EQ(Ini.Read(Settings::SourceLanguage), Code);
  }
}

// The command "환경 설정" in the main window: the dialog opens, and after OK
// the window's own options follow the file.
TEST(SetupCommand, ConfirmingReloadsTheMainWindowsSettings) {
  TTestRuntimeFolder Runtime;
  TFakePlatform Desktop;
  // Desktop languages in an order different from the dialog's fixed Languages list, so the dialog
  // can be seen to take them from the platform.
  Desktop.Ocr.Languages = {{"de-DE", "Deutsch (Deutschland)", "Deutsch (Deutschland)", "Latin"},
                           {"ko-KR", "한국어 (대한민국)", "한국어 (대한민국)", "Hangul"}};
  TMessageBoxAnswerer Boxes;
  TFormOCR Form(Runtime.Path(), Desktop);
  ASSERT_FALSE(Form.StartFailed()) << Boxes.Texts().join('\n').toStdString();
  Form.show();
  ASSERT_TRUE(Form.ActSetup->isEnabled());
  // Automatic translation is running so that confirming can be seen to stop it.
  Form.TimerAction.start(); // automatic translation running
  QStringList Listed;
  TNextDialog<TFormSetup> User([&Listed](TFormSetup* Dialog) {
    for (int I = 0; I < Dialog->cbxOCRLanguages->count(); ++I)
      Listed << Dialog->cbxOCRLanguages->itemText(I);
    Dialog->nbAutoInterval->setValue(3500);
    Dialog->cbxOCREngine->setCurrentText(QStringLiteral("EasyOCR"));
    Dialog->chkTextLine->setChecked(true);
    Dialog->btnOK->click();
  });
  Form.ActSetup->trigger();
  ASSERT_TRUE(User.Seen);
  EXPECT_EQ(Listed, QStringList({"Deutsch (Deutschland)", "한국어 (대한민국)"})); // the desktop's, in its order
  // Confirming stops the running timer and takes the new interval of 3500 ms, and the engine and
  // text-line menus follow the file.
  EXPECT_FALSE(Form.TimerAction.isActive());
  EXPECT_EQ(Form.TimerAction.interval(), 3500);
  EXPECT_TRUE(Form.mnuEasyOCR->isChecked());
  EXPECT_TRUE(Form.mnuTextLine->isChecked());
  EXPECT_EQ(Form.Pipeline().Options.Engine, TOCREngineKind::EasyOCR);

  // Cancel leaves the window's options alone.
  TNextDialog<TFormSetup> Canceller([](TFormSetup* Dialog) {
    // A value changed and then cancelled must not reach the timer, which keeps 3500.
    Dialog->nbAutoInterval->setValue(9000);
    Dialog->Button2->click();
  });
  Form.ActSetup->trigger();
  ASSERT_TRUE(Canceller.Seen);
  EXPECT_EQ(Form.TimerAction.interval(), 3500);
}

} // namespace

int main(int argc, char** argv) {
  // Set before the application is built, as Qt reads it at start; without it, sizes and positions
  // on a scaled screen would differ from the pixel values the tests expect.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  TApplication App(argc, argv);
  InstallFontSubstitutes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
