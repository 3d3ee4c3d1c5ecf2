/*
 * Tests the HTTP clients TranslateLocal, EasyOCR and ServedPairs, and the TRemoteOCREngine built
 * on /ocr, against servers on loopback ports. TLoopbackServer gives well-formed replies and
 * records each request; TRawServer gives byte-level misbehaviour such as stalls, cut-off bodies,
 * endless streams and non-HTTP text. Most calls start with Error set to Untouched, so a test can
 * tell a message that was left alone from one that was set. Parameterised suites cover request
 * bodies, translate replies, OCR replies, and a table of server faults crossed with the three
 * clients; after each fault row, a well-behaved server must be served normally. Refusals with an
 * error status are expected as EServerError, and cancellations as EHttpCancelled, and neither
 * changes Error.
 */
#include "text/RESTApi.h"

#include "core/LongWait.h"
#include "settings/ConfigIni.h"
#include "text/LoopbackServer.h"
#include "text/RemoteOCREngine.h"
#include "text/Replies.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sentinel written into Error before a call; finding it unchanged afterwards shows the client set
// no message.
const QString Untouched = QStringLiteral("earlier message");
// The four client messages, one per client for transport faults and one for other faults;
// MessageOf chooses among them by client and failure kind.
const QString TranslateTransportError = QStringLiteral("서버로부터 번역 결과를 받아오는 데 실패했습니다.");
const QString TranslateOtherError = QStringLiteral("번역 요청 중 에러가 발생했습니다.");
const QString OCRTransportError = QStringLiteral("서버로부터 결과를 받아오는 데 실패했습니다.");
const QString OCROtherError = QStringLiteral("OCR 요청 중 에러가 발생했습니다.");

// Short limits so stalled exchanges end within a fraction of a second.
constexpr THttpTimeouts Short{2000, 300, 300};

// Builds a handler that answers every path with Status and a JSON content type; Status and Body
// are captured by value, so the handler stays valid after the arguments are gone.
TLoopbackServer::THandler Reply(int Status, std::string Body) {
  return [Status, Body](const httplib::Request&, httplib::Response& Response) {
    Response.status = Status;
    Response.set_content(Body, "application/json");
  };
}

// One row of the request suite: Text is handed to TranslateLocal, and Q is the JSON string
// literal, quotes included, that must appear after "q":.
struct TRequestCase {
  const char* Name;
  QString Text;
  std::string Q; // the expected "q" member as written on the wire, UTF-8
};

// gtest prints a parameter through this overload, so a failure names the row instead of dumping
// its raw bytes.
void PrintTo(const TRequestCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TranslateRequest : public ::testing::TestWithParam<TRequestCase> {};

// The body is compared byte for byte, so both the member order sl, tl, hn, q and the escaping of q
// are fixed; for example, "a/b" must arrive as "a\/b".
TEST_P(TranslateRequest, BodyIsWrittenExactly) {
  TLoopbackServer Server(Reply(200, R"({"translated_text":"ok"})"));
  QString Error = Untouched;
  EXPECT_EQ(TranslateLocal(Server.Url(), GetParam().Text, "en", "ko", "N", Error), "ok");
  EXPECT_EQ(Error, Untouched);
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Body, R"({"sl":"en","tl":"ko","hn":"N","q":)" + GetParam().Q + "}");
}

// The rows fix the escaping rules: quotes, slashes and backslashes are escaped; tab, backspace and
// form feed keep their escapes; other controls such as 0x01, 0x1F and 0x7F go out raw; CR LF
// becomes one space, a lone LF is dropped and a lone CR becomes a space. Non-ASCII text goes out
// as raw UTF-8, including a character outside the BMP that QString holds as a surrogate pair.
const TRequestCase RequestCases[] = {
    {"Ascii", "Hello, world!", R"("Hello, world!")"},
    {"Korean", QStringLiteral("안녕 세계"), "\"\xEC\x95\x88\xEB\x85\x95 \xEC\x84\xB8\xEA\xB3\x84\""},
    {"OutsideBmp", QString::fromUtf8("a\xF0\x9F\x98\x80"), "\"a\xF0\x9F\x98\x80\""},
    {"Quotes", R"(say "hi")", R"("say \"hi\"")"},
    {"Slashes", "a/b//c", R"("a\/b\/\/c")"},
    {"Backslashes", R"(C:\dir\)", R"("C:\\dir\\")"},
    {"EscapedControls", QString("a\tb\bc\fd"), R"("a\tb\bc\fd")"},
    {"OtherControlsAsThemselves", QString("a") + QChar(1) + QChar(0x1F) + QChar(0x7F) + "b",
     std::string("\"a\x01\x1F\x7F") + "b\""},
    {"CrLfBecomesOneSpace", "a\r\nb", R"("a b")"},
    {"LoneLfJoins", "a\nb", R"("ab")"},
    {"LoneCrBecomesSpace", "a\rb", R"("a b")"},
    {"SpacesKept", "  a b  ", R"("  a b  ")"},
};

// The name generator uses each row's Name, so a failing case reads as
// Texts/TranslateRequest.BodyIsWrittenExactly/Quotes.
INSTANTIATE_TEST_SUITE_P(Texts, TranslateRequest, ::testing::ValuesIn(RequestCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The language codes contain '/' and '"', which shows that sl and tl pass through the same JSON
// escaping as q.
TEST(TranslateLocal, SendsHeadersAndArgumentsToTheTranslatePath) {
  TLoopbackServer Server(Reply(200, R"({"translated_text":"x"})"));
  QString Error;
  TranslateLocal(Server.Url(), "t", "s/l", "t\"l", "Y", Error);
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Method, "POST");
  EXPECT_EQ(Requests[0].Path, "/translate");
  EXPECT_EQ(Requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(Requests[0].Header("Accept"), "application/json");
  EXPECT_EQ(Requests[0].Body, R"({"sl":"s\/l","tl":"t\"l","hn":"Y","q":"t"})");

  // The URL is a plain concatenation: a trailing slash is kept.
  TranslateLocal(Server.Url() + "/", "t", "en", "ko", "N", Error);
  // Requests() returns a fresh copy under the server's mutex on each call, so this reads the list
  // after the second exchange; the doubled slash shows the path is simply appended to the URL.
  ASSERT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Server.Requests()[1].Path, "//translate");
}

// Blank input, including a NUL followed by a space, must return empty, leave Error as it was and
// reach the server not at all.
TEST(TranslateLocal, BlankTextSendsNothing) {
  TLoopbackServer Server(Reply(200, R"({"translated_text":"x"})"));
  for (const QString& Text : {QString(), QString(" "), QString(" \t\r\n "), QString(QChar(0)) + QChar(0x20)}) {
    QString Error = Untouched;
    EXPECT_EQ(TranslateLocal(Server.Url(), Text, "en", "ko", "N", Error), "");
    EXPECT_EQ(Error, Untouched);
  }
  EXPECT_TRUE(Server.Requests().empty());
}

// Status and Body are what the server sends; Result is what TranslateLocal must return, and Error
// is what it must leave behind.
struct TReplyCase {
  const char* Name;
  int Status;
  std::string Body;
  QString Result;
  QString Error;
};

void PrintTo(const TReplyCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TranslateReply : public ::testing::TestWithParam<TReplyCase> {};

TEST_P(TranslateReply, ResultAndErrorMessage) {
  TLoopbackServer Server(Reply(GetParam().Status, GetParam().Body));
  QString Error = Untouched;
  EXPECT_EQ(TranslateLocal(Server.Url(), "text", "en", "ko", "N", Error), GetParam().Result);
  EXPECT_EQ(Error, GetParam().Error);
}

// Only a string translated_text counts as a result. A missing, null, numeric or array member, a
// non-object, non-JSON text or an empty body each give the other-error message, while an empty
// string is a valid translation and leaves Error alone.
const TReplyCase ReplyCases[] = {
    {"Translation", 200, R"({"x":1,"translated_text":"번역\n됨"})", QStringLiteral("번역\n됨"), Untouched},
    {"EmptyTranslation", 200, R"({"translated_text":""})", "", Untouched},
    {"WithoutTranslatedText", 200, R"({"text":"a"})", "", TranslateOtherError},
    {"TranslatedTextNotAString", 200, R"({"translated_text":5})", "", TranslateOtherError},
    {"NotAnObject", 200, R"(["translated_text"])", "", TranslateOtherError},
    {"NotJson", 200, "<html>busy</html>", "", TranslateOtherError},
    // Taken as a translation it would blank the boxes it replaces.
    {"EmptyBody", 200, "", "", TranslateOtherError},
    {"TranslatedTextNull", 200, R"({"translated_text":null})", "", TranslateOtherError},
    {"TranslatedTextArray", 200, R"({"translated_text":["a"]})", "", TranslateOtherError},
    // Bytes that are not UTF-8 are read as U+FFFD.
    {"NotUtf8", 200, std::string("{\"translated_text\":\"a\xFF\xFE") + "b\"}",
     QString("a") + QChar(0xFFFD) + QChar(0xFFFD) + "b", Untouched},
};

INSTANTIATE_TEST_SUITE_P(Replies, TranslateReply, ::testing::ValuesIn(ReplyCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// UnusedLoopbackUrl binds a port and then closes it, so the connection is refused and the
// transport message is expected.
TEST(TranslateLocal, NoServerListeningIsATransportFailure) {
  QString Error = Untouched;
  EXPECT_EQ(TranslateLocal(UnusedLoopbackUrl(), "text", "en", "ko", "N", Error, Short), "");
  EXPECT_EQ(Error, TranslateTransportError);
}

// The handler reads the request and then holds the connection silently; only the 300 ms response
// limit in Short can end the call, well inside five seconds.
TEST(TranslateLocal, ServerThatNeverAnswersTimesOut) {
  TRawServer Server([](int Socket) {
    TRawServer::ReadRequest(Socket);
    TRawServer::WaitForClose(Socket);
  });
  QString Error = Untouched;
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(TranslateLocal(Server.Url(), "text", "en", "ko", "N", Error, Short), "");
  EXPECT_EQ(Error, TranslateTransportError);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
}

TEST(TranslateLocal, ResponseTimeOutLimitsStallsNotTheWholeReply) {
  // Seven pieces 100 ms apart take longer than the 300 ms limit in total.
  TRawServer Server([](int Socket) {
    TRawServer::ReadRequest(Socket);
    const std::string Body = R"({"translated_text":"slow"})";
    TRawServer::Send(Socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n\r\n");
    // The 26-byte body goes out in seven sends of up to 4 bytes, each after a 100 ms pause; no gap
    // reaches the 300 ms limit, but the whole takes about 700 ms, so only a per-stall limit lets
    // this succeed.
    for (size_t I = 0; I < Body.size(); I += 4) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      TRawServer::Send(Socket, Body.substr(I, 4));
    }
  });
  QString Error = Untouched;
  EXPECT_EQ(TranslateLocal(Server.Url(), "text", "en", "ko", "N", Error, Short), "slow");
  EXPECT_EQ(Error, Untouched);
}

// The header promises 100 bytes, but only the 19 of {"translated_text": arrive before the handler
// returns and the socket is closed, so the stream ends early.
TEST(TranslateLocal, ReplyCutShortIsATransportFailure) {
  TRawServer Server([](int Socket) {
    TRawServer::ReadRequest(Socket);
    TRawServer::Send(Socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"translated_text\":");
  });
  QString Error = Untouched;
  EXPECT_EQ(TranslateLocal(Server.Url(), "text", "en", "ko", "N", Error, Short), "");
  EXPECT_EQ(Error, TranslateTransportError);
}

TEST(TranslateLocal, ReplyLongerThanTheLimitIsCutOffAndSaysSo) {
  // No Content-Length: the reply would run until the server closes.
  TRawServer Server([](int Socket) {
    TRawServer::ReadRequest(Socket);
    TRawServer::Send(Socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"translated_text\":\"");
    // Sixteen 1 MiB chunks make 16 MiB, twice the 8 MiB named in the expected message; Send
    // returns false once the client has gone, which ends the loop early.
    const std::string Chunk(1 << 20, 'a');
    for (int I = 0; I < 16 && TRawServer::Send(Socket, Chunk); ++I) {
    }
  });
  QString Error = Untouched;
  EXPECT_EQ(TranslateLocal(Server.Url(), "text", "en", "ko", "N", Error, Short), "");
  EXPECT_EQ(Error, TranslateTransportError + " 응답이 8 MiB를 넘어 받지 않았습니다.");
}

TEST(TranslateLocal, ReplyOfExactlyTheLimitIsRead) {
  const std::string Head = R"({"translated_text":")";
  // Head plus the padding plus the closing quote and brace comes to exactly MaxReplyBytes, so a
  // reply right at the limit must be read in full; the translation is what lies between the
  // quotes.
  const std::string Body = Head + std::string(MaxReplyBytes - Head.size() - 2, 'a') + "\"}";
  TLoopbackServer Server(Reply(200, Body));
  QString Error = Untouched;
  EXPECT_EQ(TranslateLocal(Server.Url(), "text", "en", "ko", "N", Error).size(), Body.size() - Head.size() - 2);
  EXPECT_EQ(Error, Untouched);
}

// A 7x3 RGB32 image with different values per pixel, so a lossless round trip can be checked pixel
// by pixel; the pixel at X=6, Y=2 is (180, 160, 200).
QImage Picture() {
  QImage Image(7, 3, QImage::Format_RGB32);
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      Image.setPixel(X, Y, qRgb(30 * X, 80 * Y, 200));
  return Image;
}

// The test expects a Content-Type header of image/png, while the body itself must start with the
// BMP signature and decode as BMP to exactly the sent pixels. The paragraph header carries the
// last argument verbatim.
TEST(EasyOCR, PostsTheBitmapAsBmpWithTheHeaders) {
  TLoopbackServer Server(Reply(200, "[]"));
  QString Error = Untouched;
  const QImage Image = Picture();
  EXPECT_TRUE(EasyOCR(Server.Url(), Image, Error, "False").empty());
  EXPECT_TRUE(EasyOCR(Server.Url(), Image, Error, "True").empty());
  EXPECT_EQ(Error, Untouched);
  const auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  const auto& Request = Requests[0];
  EXPECT_EQ(Request.Method, "POST");
  EXPECT_EQ(Request.Path, "/ocr");
  EXPECT_EQ(Request.Header("Content-Type"), "image/png");
  EXPECT_EQ(Request.Header("Accept"), "application/json");
  EXPECT_EQ(Request.Header("paragraph"), "False");
  EXPECT_EQ(Requests[1].Header("paragraph"), "True");
  ASSERT_GE(Request.Body.size(), 2u);
  EXPECT_EQ(Request.Body.substr(0, 2), "BM");
  const QImage Received =
      QImage::fromData(QByteArray::fromStdString(Request.Body), "BMP").convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(Received, Image);
}

// A null image and a zero-width image must both send nothing and leave Error unchanged, even
// though the server would answer with a box.
TEST(EasyOCR, NoRequestForAMissingOrEmptyBitmap) {
  TLoopbackServer Server(Reply(200, R"([{"left":1,"top":2,"right":3,"bottom":4,"text":"a"}])"));
  QString Error = Untouched;
  EXPECT_TRUE(EasyOCR(Server.Url(), QImage(), Error, "False").empty());
  EXPECT_TRUE(EasyOCR(Server.Url(), QImage(0, 5, QImage::Format_RGB32), Error, "False").empty());
  EXPECT_EQ(Error, Untouched);
  EXPECT_TRUE(Server.Requests().empty());
}

struct TOCRCase {
  const char* Name;
  int Status;
  std::string Body;
  TOCRItemList Items;
  QString Error;
};

void PrintTo(const TOCRCase& Case, std::ostream* Out) { *Out << Case.Name; }

class EasyOCRReply : public ::testing::TestWithParam<TOCRCase> {};

TEST_P(EasyOCRReply, ItemsAndErrorMessage) {
  TLoopbackServer Server(Reply(GetParam().Status, GetParam().Body));
  QString Error = Untouched;
  EXPECT_EQ(EasyOCR(Server.Url(), Picture(), Error, "False"), GetParam().Items);
  EXPECT_EQ(Error, GetParam().Error);
}

// The extra "score" member is expected to be ignored; FirstItem is the parsed form that First must
// yield.
const std::string First = R"({"left":5,"top":10,"right":50,"bottom":30,"text":"abc","score":0.9})";
const TOCRItem FirstItem{5, 10, 50, 30, "abc"};

// Builds one box with top, right and bottom fixed at 1, 2 and 3. Left and Text are spliced in as
// raw JSON, so callers write the quotes themselves: Item("\"12\"") gives a string coordinate.
std::string Item(const std::string& Left, const std::string& Text = R"("w")") {
  return R"({"left":)" + Left + R"(,"top":1,"right":2,"bottom":3,"text":)" + Text + "}";
}

// Array entries that are not objects are skipped, but the first malformed object stops the walk:
// the items before it are kept and Error gets the other message, as FortyBits keeps FirstItem.
// Coordinates must be int32 values, written as JSON integers or integer strings; 12.0, 12.5, true
// and 2^31 all fail.
const TOCRCase OCRCases[] = {
    {"EmptyArray", 200, "[]", {}, Untouched},
    {"NonObjectsSkipped",
     200,
     "[" + First + ",7,\"x\",null," + Item("-3", "\"한글\"") + "]",
     {FirstItem, TOCRItem{-3, 1, 2, 3, QStringLiteral("한글")}},
     Untouched},
    {"FractionStopsTheWalk", 200, "[" + First + "," + Item("12.5") + "," + Item("1") + "]", {FirstItem}, OCROtherError},
    {"WholeFloatIsNoInteger", 200, "[" + Item("12.0") + "]", {}, OCROtherError},
    {"IntegerString", 200, "[" + Item("\"12\"") + "]", {TOCRItem{12, 1, 2, 3, "w"}}, Untouched},
    {"NonIntegerString", 200, "[" + Item("\"12px\"") + "]", {}, OCROtherError},
    {"Int32Bounds",
     200,
     "[" + Item("-2147483648") + "," + Item("\"2147483647\"") + "]",
     {TOCRItem{INT32_MIN, 1, 2, 3, "w"}, TOCRItem{INT32_MAX, 1, 2, 3, "w"}},
     Untouched},
    {"JustOver32Bits", 200, "[" + Item("2147483648") + "]", {}, OCROtherError},
    {"FortyBits", 200, "[" + First + "," + Item("1099511627776") + "]", {FirstItem}, OCROtherError},
    {"BooleanCoordinate", 200, "[" + Item("true") + "]", {}, OCROtherError},
    {"MissingMember", 200, "[" + First + R"(,{"left":1,"top":1,"right":2,"text":"x"}])", {FirstItem}, OCROtherError},
    {"TextNotAString", 200, "[" + Item("1", "5") + "]", {}, OCROtherError},
    // A service that found nothing says so with an empty array; anything
    // else is no answer.
    {"ObjectNotArray", 200, First, {}, OCROtherError},
    {"NotJson", 200, "[oops", {}, OCROtherError},
    {"EmptyBody", 200, "", {}, OCROtherError},
};

INSTANTIATE_TEST_SUITE_P(Replies, EasyOCRReply, ::testing::ValuesIn(OCRCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Every item becomes a translation request of its own, so a reply with more
// items than any screen holds is refused whole, with the limit in the message.
TEST(EasyOCR, ReplyBeyondTheItemLimitIsRefusedWhole) {
  // Count runs at the limit and one past it, so both sides of the boundary are built by the same
  // loop.
  for (const std::size_t Count : {MaxOCRItems, MaxOCRItems + 1}) {
    SCOPED_TRACE(Count);
    std::string Body = "[";
    for (std::size_t I = 0; I < Count; ++I)
      Body += (I == 0 ? "" : ",") + Item(std::to_string(I));
    Body += "]";
    TLoopbackServer Server(Reply(200, Body));
    QString Error = Untouched;
    const TOCRItemList Items = EasyOCR(Server.Url(), Picture(), Error, "False");
    if (Count <= MaxOCRItems) {
      ASSERT_EQ(Items.size(), Count);
      // The lefts run from 0 to Count-1, so the last box has left Count-1.
      EXPECT_EQ(Items.back(), (TOCRItem{static_cast<int32_t>(Count - 1), 1, 2, 3, "w"}));
      EXPECT_EQ(Error, Untouched);
    } else {
      EXPECT_TRUE(Items.empty());
      // The refusal must quote the limit's number and must differ from the generic reply message.
      EXPECT_TRUE(Error.contains(QString::number(MaxOCRItems))) << Error.toStdString();
      EXPECT_NE(Error, OCROtherError);
    }
  }
}

// A refusal is not an empty result: the caller learns the status and the
// server's reason, and no stale error text is left behind.
TEST(RESTApi, ARefusalReachesTheCallerWithTheServersWords) {
  struct TCase {
    const char* Name;
    int Status;
    std::string Body;
    std::string Expected; // parts the message holds
  };
  // Every row has an error status, so both clients must throw EServerError; when the body has an
  // "error" string it follows the status in the message, and a translated_text inside an error
  // reply is not taken as a result.
  const TCase Cases[] = {
      {"with a reason", 400, R"({"error":"no translation engine for en→ko"})",
       "(HTTP 400): no translation engine for en→ko"},
      {"with a translation", 500, R"({"translated_text":"x"})", "(HTTP 500)"},
      {"without a body", 404, "", "(HTTP 404)"},
      {"not JSON", 503, "<html>busy</html>", "(HTTP 503)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLoopbackServer Server(Reply(Case.Status, Case.Body));
    QString Error = Untouched;
    try {
      TranslateLocal(Server.Url(), "text", "en", "ko", "N", Error);
      // ADD_FAILURE runs only if the call returned normally; it marks the missing exception
      // without leaving the loop.
      ADD_FAILURE() << "no exception from /translate";
    } catch (const EServerError& Refused) {
      EXPECT_NE(std::string(Refused.what()).find("번역 서버"), std::string::npos) << Refused.what();
      EXPECT_NE(std::string(Refused.what()).find(Case.Expected), std::string::npos) << Refused.what();
    }
    try {
      EasyOCR(Server.Url(), Picture(), Error, "False");
      ADD_FAILURE() << "no exception from /ocr";
    } catch (const EServerError& Refused) {
      EXPECT_NE(std::string(Refused.what()).find("OCR 서버"), std::string::npos) << Refused.what();
      EXPECT_NE(std::string(Refused.what()).find(Case.Expected), std::string::npos) << Refused.what();
    }
    // Error is checked once after both calls, so neither exception may have written to it.
    EXPECT_EQ(Error, Untouched);
  }
}

TEST(EasyOCR, TransportFailures) {
  QString Error = Untouched;
  EXPECT_TRUE(EasyOCR(UnusedLoopbackUrl(), Picture(), Error, "False", Short).empty());
  EXPECT_EQ(Error, OCRTransportError);

  TRawServer Silent([](int Socket) {
    TRawServer::ReadRequest(Socket);
    TRawServer::WaitForClose(Socket);
  });
  Error = Untouched;
  EXPECT_TRUE(EasyOCR(Silent.Url(), Picture(), Error, "False", Short).empty());
  EXPECT_EQ(Error, OCRTransportError);

  // A server that never reads: the upload stalls once the socket buffers
  // are full, and the send limit ends it.
  std::atomic<bool> ClientDone = false;
  TRawServer Deaf([&ClientDone](int) {
    while (!ClientDone)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  // At 4 bytes per pixel, this image is about 24 MB, far more than the socket buffers hold, so the
  // upload stalls against the handler that never reads.
  QImage Large(3000, 2000, QImage::Format_RGB32);
  Large.fill(Qt::gray);
  Error = Untouched;
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(EasyOCR(Deaf.Url(), Large, Error, "False", Short).empty());
  // ClientDone is set only after EasyOCR returns, so the deaf handler keeps the connection open
  // for the whole call and then exits, letting ~TRawServer join its thread.
  ClientDone = true;
  EXPECT_EQ(Error, OCRTransportError);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
}

// Faults of the server, for every client: the two exchanges and the remote
// engine built on /ocr. Every row ends within its time-outs with the
// client's message for it (the engine throws it) and no result, and a
// well-behaved server is served normally afterwards.
enum class TClient { Translate, OCR, Engine };

// One value serves all three clients, so a single EXPECT_EQ compares the result text and the
// message together through the defaulted ==.
struct TOutcome {
  QString Text; // the translation, or the recognised texts joined by '|'
  QString Error;
  bool operator==(const TOutcome&) const = default;
};

void PrintTo(const TOutcome& Outcome, std::ostream* Out) {
  *Out << '"' << Outcome.Text.toStdString() << "\" / \"" << Outcome.Error.toStdString() << '"';
}

// Runs one client against Url with the given time-outs. The engine has no Error argument, so its
// case writes Url into a Config.ini inside a temporary folder and turns an ERemoteOCRError into
// Outcome.Error.
TOutcome Call(TClient Client, const QString& Url, const THttpTimeouts& Timeouts) {
  TOutcome Outcome{{}, Untouched};
  switch (Client) {
  case TClient::Translate: Outcome.Text = TranslateLocal(Url, "text", "en", "ko", "N", Outcome.Error, Timeouts); break;
  case TClient::OCR:
    for (const TOCRItem& Item : EasyOCR(Url, Picture(), Outcome.Error, "False", Timeouts))
      Outcome.Text += (Outcome.Text.isEmpty() ? "" : "|") + Item.Text;
    break;
  case TClient::Engine: {
    QTemporaryDir Folder;
    TConfigIni Settings(Folder.filePath("Config.ini"));
    Settings.Write(Settings::Server, Url);
    TRemoteOCREngine Engine(Settings, Timeouts);
    try {
      for (const TIteratorResult& Line : Engine.RecognizeLines(Picture()))
        Outcome.Text += (Outcome.Text.isEmpty() ? "" : "|") + Line.Text;
    } catch (const ERemoteOCRError& Failed) {
      Outcome.Error = QString::fromUtf8(Failed.what());
    }
    break;
  }
  }
  return Outcome;
}

// Head(2), for example, gives the 200 status line, "Content-Length: 2" and the blank line, ready
// for a two-byte body.
std::string Head(size_t ContentLength) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(ContentLength) + "\r\n\r\n";
}

// Reads the request and answers with what Reply makes of its path.
using TReplyOfPath = std::function<std::string(bool ToOCR)>;
// The request text starts with its request line, so a "POST /ocr" prefix (rfind at position 0)
// tells the OCR exchange apart from any other.
std::function<void(int)> Raw(TReplyOfPath Reply) {
  return [Reply](int Socket) {
    const std::string Request = TRawServer::ReadRequest(Socket);
    TRawServer::Send(Socket, Reply(Request.rfind("POST /ocr", 0) == 0));
  };
}

// A whole 200 reply with a matching length: Translate's body to /translate,
// OCR's to /ocr.
std::function<void(int)> Answer(std::string Translate, std::string OCR) {
  // The Content-Length is taken from the same string that follows it, so the announced length
  // always matches the body.
  return Raw(
      [Translate, OCR](bool ToOCR) { return Head((ToOCR ? OCR : Translate).size()) + (ToOCR ? OCR : Translate); });
}
std::function<void(int)> Answer(std::string Body) { return Answer(Body, Body); }

// Replies that every client accepts; GoodOCR's single box has the text "good", matching the
// outcome expected after each fault row.
const std::string GoodTranslation = R"({"translated_text":"good"})";
const std::string GoodOCR = "[" + Item("1", R"("good")") + "]";

// A valid reply sent one byte every 100 ms: never a stall, but fifteen
// seconds in all, far past the row's overall deadline.
std::function<void(int)> Drip() {
  return [](int Socket) {
    const bool ToOCR = TRawServer::ReadRequest(Socket).rfind("POST /ocr", 0) == 0;
    const std::string Json = ToOCR ? GoodOCR : GoodTranslation;
    // The JSON is padded with leading spaces to 150 bytes; at one byte per 100 ms that is 15 s,
    // with no gap near the 500 ms stall limit, so only the 1.5 s total in Deadline can end it.
    const std::string Body = std::string(150 - Json.size(), ' ') + Json;
    bool Open = TRawServer::Send(Socket, Head(Body.size()));
    for (size_t I = 0; Open && I < Body.size(); ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Open = TRawServer::Send(Socket, Body.substr(I, 1));
    }
  };
}

// Sends Start, then either waits in silence until the client leaves or
// closes the connection.
std::function<void(int)> Then(std::string Start, bool ThenClose) {
  // Start is sent after the whole request has been read; with ThenClose false, the handler keeps
  // the connection until the client drops it.
  return [Start, ThenClose](int Socket) {
    TRawServer::ReadRequest(Socket);
    TRawServer::Send(Socket, Start);
    if (!ThenClose)
      TRawServer::WaitForClose(Socket);
  };
}

// Part of a 100-byte body, then silence or a close.
std::function<void(int)> PartOfTheBody(std::string Part, bool ThenClose) { return Then(Head(100) + Part, ThenClose); }

// Without Content-Length the body would run until the server closes; this
// one sends 16 MiB, twice the limit, after Start.
std::function<void(int)> Endless(std::string Start) {
  // After the headers, Start opens a JSON value that the 'a' bytes never close, so only the size
  // limit can end the read.
  return [Start](int Socket) {
    TRawServer::ReadRequest(Socket);
    TRawServer::Send(Socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Start);
    const std::string Chunk(1 << 20, 'a');
    for (int I = 0; I < 16 && TRawServer::Send(Socket, Chunk); ++I) {
    }
  };
}

// What a row ends with, in each client's own words.
enum class TFailure { Transport, Reply, TooLong, TooManyItems, None };

// None falls through to Untouched, meaning no message is expected; TooLong adds the size sentence
// to the client's transport message.
QString MessageOf(TClient Client, TFailure Failure) {
  const bool Translate = Client == TClient::Translate;
  switch (Failure) {
  case TFailure::Transport: return Translate ? TranslateTransportError : OCRTransportError;
  case TFailure::Reply: return Translate ? TranslateOtherError : OCROtherError;
  case TFailure::TooLong:
    return (Translate ? TranslateTransportError : OCRTransportError) + " 응답이 8 MiB를 넘어 받지 않았습니다.";
  case TFailure::TooManyItems:
    return QStringLiteral("OCR 서버가 보낸 글자 상자가 10000개를 넘어 결과를 받지 않았습니다.");
  case TFailure::None: break;
  }
  return Untouched;
}

// Serve empty means nothing listens. ForTranslate and ForOCR limit a mode to the clients it makes
// sense for, and KeptByEasyOCR is the text that the OCR row alone expects to keep.
struct TFaultMode {
  const char* Name;
  std::function<void(int Socket)> Serve; // none: nothing listens
  THttpTimeouts Timeouts;
  TFailure Failure;
  bool ForTranslate = true, ForOCR = true;
  // EasyOCR hands on the items before a malformed one (the engine does not).
  const char* KeptByEasyOCR = "";
};

// Mode points into FaultModes, a namespace-scope array, so the pointer stays valid for the whole
// run.
struct TFaultCase {
  std::string Name;
  TClient Client;
  const TFaultMode* Mode;
};

void PrintTo(const TFaultCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Stalls longer than 500 ms fail; so does any exchange past 1.5 s in all.
constexpr THttpTimeouts Deadline{2000, 500, 500, 1500};

// Deep(2) gives "[[]]"; at a depth of 100000 it checks that deep nesting ends as a reply fault
// rather than a crash or a hang.
std::string Deep(int Depth) { return std::string(Depth, '[') + std::string(Depth, ']'); }

std::string Boxes(std::size_t Count) {
  std::string Body = "[";
  for (std::size_t I = 0; I < Count; ++I)
    Body += (I == 0 ? "" : ",") + Item(std::to_string(I));
  return Body + "]";
}

// The Transport rows cover stalls before, inside and after the headers, closes, a bad status line,
// non-HTTP text and broken chunking. GigabyteAnnounced expects the too-long message rather than a
// time-out, although only one body byte ever arrives. The Reply rows cover bodies that are
// received whole but cannot be used.
const TFaultMode FaultModes[] = {
    {"Refused", nullptr, Short, TFailure::Transport},
    {"StallBeforeTheHeaders", Then("", false), Short, TFailure::Transport},
    {"StallInTheHeaders", Then("HTTP/1.1 200 OK\r\nContent-Le", false), Short, TFailure::Transport},
    {"StallInTheBody", PartOfTheBody("[{\"translated_text\":", false), Short, TFailure::Transport},
    {"CloseInTheBody", PartOfTheBody("[{\"translated_text\":", true), Short, TFailure::Transport},
    {"Drip", Drip(), Deadline, TFailure::Transport},
    {"ClosedWithoutAReply", Then("", true), Short, TFailure::Transport},
    {"BadStatusLine", Then("HTTP/1.1 OK 200\r\nContent-Length: 2\r\n\r\n[]", false), Short, TFailure::Transport},
    {"NotHttp", Then("SSH-2.0-OpenSSH_9.2\r\n", true), Short, TFailure::Transport},
    {"ChunkedGarbage", Then("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nnot a chunk\r\n", false), Short,
     TFailure::Transport},
    {"GigabyteAnnounced", Then(Head(size_t{1} << 30) + "[", false), Short, TFailure::TooLong},
    {"LongerThanTheLimit", Endless("[\""), Short, TFailure::TooLong},
    {"EmptyBody", Answer(""), Short, TFailure::Reply},
    {"NotJson", Answer("<html>busy</html>"), Short, TFailure::Reply},
    {"HundredThousandDeep", Answer(Deep(100000)), Short, TFailure::Reply},
    {"DeepInsideAnItem",
     Answer(R"({"translated_text":"a","x":)" + Deep(100000) + "}", "[" + Item("1", Deep(100000)) + "]"), Short,
     TFailure::Reply},
    {"TranslatedTextNumber", Answer(R"({"translated_text":5})"), Short, TFailure::Reply, true, false},
    {"TranslatedTextArray", Answer(R"({"translated_text":["a"]})"), Short, TFailure::Reply, true, false},
    {"TranslatedTextNull", Answer(R"({"translated_text":null})"), Short, TFailure::Reply, true, false},
    {"MalformedBox", Answer("[" + First + "," + Item("12.5") + "]"), Short, TFailure::Reply, false, true, "abc"},
    {"TooManyBoxes", Answer(Boxes(MaxOCRItems + 1)), Short, TFailure::TooManyItems, false, true},
};

// Each mode gives up to three rows: Translate when ForTranslate is set, and both OCR and Engine
// when ForOCR is set, named like "OCRDrip".
std::vector<TFaultCase> FaultCases() {
  std::vector<TFaultCase> Cases;
  for (const TFaultMode& Mode : FaultModes) {
    if (Mode.ForTranslate)
      Cases.push_back({std::string("Translate") + Mode.Name, TClient::Translate, &Mode});
    if (Mode.ForOCR) {
      Cases.push_back({std::string("OCR") + Mode.Name, TClient::OCR, &Mode});
      Cases.push_back({std::string("Engine") + Mode.Name, TClient::Engine, &Mode});
    }
  }
  return Cases;
}

class ServerFault : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(ServerFault, EndsWithItsMessageAndTheNextRequestWorks) {
  const TFaultCase& Case = GetParam();
  const TFaultMode& Mode = *Case.Mode;
  {
    // The inner block destroys the faulty server, joining its thread, before the good server
    // starts; rows with no Serve leave it empty and call an unused port.
    std::optional<TRawServer> Faulty;
    if (Mode.Serve)
      Faulty.emplace(Mode.Serve);
    const auto Start = std::chrono::steady_clock::now();
    // Only the direct OCR client keeps the items before a malformed box; Translate and Engine rows
    // expect empty text.
    EXPECT_EQ(Call(Case.Client, Faulty ? Faulty->Url() : UnusedLoopbackUrl(), Mode.Timeouts),
              (TOutcome{Case.Client == TClient::OCR ? Mode.KeptByEasyOCR : "", MessageOf(Case.Client, Mode.Failure)}));
    // Every row is over within its time-outs, whatever the server keeps doing.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  }
  // Answers by path, so one server serves whichever client the row uses.
  TLoopbackServer Good([](const httplib::Request& Request, httplib::Response& Response) {
    Response.set_content(Request.path == "/translate" ? GoodTranslation : GoodOCR, "application/json");
  });
  EXPECT_EQ(Call(Case.Client, Good.Url(), Mode.Timeouts), (TOutcome{"good", Untouched}));
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerFault, ::testing::ValuesIn(FaultCases()),
                         [](const auto& Info) { return Info.param.Name; });

// Rows that are no fault at all and must stay so.
TEST(ServerFault, NotUtf8AndEmptyResultsAreNoFault) {
  // /translate gets an empty translated_text, and /ocr gets one box whose text holds two bytes
  // that are not valid UTF-8.
  TRawServer Server(Answer("{\"translated_text\":\"\"}", "[" +
                                                             Item("1", "\"a\xFF\xFE"
                                                                       "b\"") +
                                                             "]"));
  // An empty translation of a text is the server's answer, not a failure.
  EXPECT_EQ(Call(TClient::Translate, Server.Url(), Short), (TOutcome{"", Untouched}));
  // Bytes that are not UTF-8 are read as U+FFFD.
  const TOutcome Read{QString("a") + QChar(0xFFFD) + QChar(0xFFFD) + "b", Untouched};
  EXPECT_EQ(Call(TClient::OCR, Server.Url(), Short), Read);
  EXPECT_EQ(Call(TClient::Engine, Server.Url(), Short), Read);
  // An empty array gives the engine no lines and no error.
  TRawServer Nothing(Answer("[]"));
  EXPECT_EQ(Call(TClient::Engine, Nothing.Url(), Short), (TOutcome{"", Untouched}));
}

// A refusal reaches the engine's caller as its failure, in the server's words.
TEST(RemoteOCREngine, ARefusalIsItsFailure) {
  // The engine's message joins the status code and the server's "error" member.
  TLoopbackServer Server(Reply(503, R"({"error":"busy"})"));
  EXPECT_EQ(Call(TClient::Engine, Server.Url(), Short),
            (TOutcome{"", "OCR 서버가 요청을 거절했습니다 (HTTP 503): busy"}));
}

// A request is given up from another thread while the server stalls: the
// call ends within a wait slice with EHttpCancelled, never an error message.
TEST(RESTApi, ACancelledRequestEndsAtOnceWithoutAMessage) {
  using namespace std::chrono;
  // The server never answers, so the call can only end through the cancel flag or the default
  // time-outs.
  TRawServer Stalled([](int Socket) {
    TRawServer::ReadRequest(Socket);
    TRawServer::WaitForClose(Socket);
  });
  for (const TClient Client : {TClient::Translate, TClient::OCR, TClient::Engine}) {
    SCOPED_TRACE(static_cast<int>(Client));
    // CancelledAt is stored before the flag is raised, so the measured delay covers the whole time
    // taken to notice it.
    std::atomic<bool> Cancel = false;
    steady_clock::time_point CancelledAt;
    std::thread User([&] {
      std::this_thread::sleep_for(milliseconds(200));
      CancelledAt = steady_clock::now();
      Cancel = true;
    });
    QString Error = Untouched;
    bool Cancelled = false;
    try {
      // The direct clients take the flag through THttpTimeouts::Cancel, while the engine gets it
      // through SetCancelFlag.
      THttpTimeouts Timeouts = TranslateTimeouts;
      Timeouts.Cancel = &Cancel;
      if (Client == TClient::Translate) {
        TranslateLocal(Stalled.Url(), "text", "en", "ko", "N", Error, Timeouts);
      } else if (Client == TClient::OCR) {
        EasyOCR(Stalled.Url(), Picture(), Error, "False", Timeouts);
      } else {
        QTemporaryDir Folder;
        TConfigIni Settings(Folder.filePath("Config.ini"));
        Settings.Write(Settings::Server, Stalled.Url());
        TRemoteOCREngine Engine(Settings);
        Engine.SetCancelFlag(&Cancel);
        Engine.RecognizeLines(Picture());
      }
    } catch (const EHttpCancelled&) {
      Cancelled = true;
    }
    // Returned is taken before the join, so the helper thread's exit does not count toward the
    // delay.
    const auto Returned = steady_clock::now();
    User.join();
    EXPECT_TRUE(Cancelled);
    EXPECT_EQ(Error, Untouched);
    // 50 ms slices; the margin is for a loaded machine.
    EXPECT_LT(Returned - CancelledAt, milliseconds(1000));
    std::printf("cancelled after %lld ms\n",
                static_cast<long long>(duration_cast<milliseconds>(Returned - CancelledAt).count()));
  }
}

std::atomic<bool> ProgramEnding = false;
// The hook returns true while waiting may go on; it turns false 100 ms after the test starts.
bool EndingHook() { return !ProgramEnding; }

// A long wait given up through KeepWaiting (the program ends, or the job
// of the thread was cancelled) is a cancellation too, not a failure.
TEST(RESTApi, AWaitGivenUpIsACancellation) {
  TRawServer Stalled([](int Socket) {
    TRawServer::ReadRequest(Socket);
    TRawServer::WaitForClose(Socket);
  });
  // The hook is set before the call and cleared afterwards, so later tests run without it.
  SetLongWaitHook(EndingHook);
  std::thread Ending([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProgramEnding = true;
  });
  QString Error = Untouched;
  // Default time-outs are used, so only the hook can end the stalled exchange this early.
  EXPECT_THROW(TranslateLocal(Stalled.Url(), "text", "en", "ko", "N", Error), EHttpCancelled);
  Ending.join();
  SetLongWaitHook(nullptr);
  EXPECT_EQ(Error, Untouched);
}

} // namespace

namespace {

// ServedPairs must send GET /health and read the "pairs" list. Because find of an empty string
// matches at position 0, the first check always passes for rows without a message, and it is the
// isEmpty check that requires Error to be empty there.
TEST(ServedPairs, AsksHealthAndSaysWhyWhenItGetsNoList) {
  struct TCase {
    const char* Name;
    int Status;
    std::string Body;
    std::vector<TServedPair> Pairs;
    std::string Message; // a part of it; empty: none
  };
  const TCase Cases[] = {
      {"a list", 200, R"({"pairs":[{"sl":"en","tl":"es"}]})", {{"en", "es"}}, ""},
      {"no list", 200, R"({"engines":[]})", {}, "언어 목록을 읽을 수 없습니다"},
      {"a server without the route", 404, R"({"error":"no such route"})", {}, "(HTTP 404): no such route"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLoopbackServer Server(Reply(Case.Status, Case.Body));
    QString Error;
    EXPECT_EQ(ServedPairs(Server.Url(), Error, Short), Case.Pairs);
    EXPECT_NE(Error.toStdString().find(Case.Message), std::string::npos) << Error.toStdString();
    EXPECT_EQ(Error.isEmpty(), Case.Message.empty());
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0].Method, "GET");
    EXPECT_EQ(Server.Requests()[0].Path, "/health");
  }
  QString Error;
  // A refused connection gives an empty list and its own transport message.
  EXPECT_TRUE(ServedPairs(UnusedLoopbackUrl(), Error, Short).empty());
  EXPECT_EQ(Error, "서버로부터 언어 목록을 받아오는 데 실패했습니다.");
}

} // namespace
