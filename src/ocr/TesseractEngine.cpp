#include "ocr/TesseractEngine.h"

#include "core/ScopeExit.h"
#include "ocr/tesseractocr.h"

#include <stdexcept>

TTesseractEngine::TTesseractEngine(std::unique_ptr<TTesseractOCR5> Tesseract) : FTesseract(std::move(Tesseract)) {}

TTesseractEngine::~TTesseractEngine() = default;

TIteratorResultList TTesseractEngine::RecognizeLines(const QImage& Bitmap) {
  // Nothing of one recognition is needed for the next: the library's copy
  // of the picture and its page layout go as soon as the lines are read.
  TScopeExit Release([this] { FTesseract->Clear(); });
  if (!Enhance()) {
    if (!FTesseract->SetImage(Bitmap))
      throw std::runtime_error("SetImage invalid");
    TIteratorResultList Lines;
    FTesseract->Execute(tesseract::RIL_TEXTLINE, Lines);
    return Lines;
  }
  // An empty capture never reaches the enhancer's pictures; the library
  // refuses it as it would without enhancement.
  if (Bitmap.isNull())
    throw std::runtime_error("SetImage invalid");
  if (!FBesideTried) {
    FBeside = FTesseract->Twin();
    FBesideTried = true;
  }
  TStoppableRecognizer RecognizeBeside;
  if (FBeside)
    RecognizeBeside = [this](const QImage& Picture, const std::atomic<bool>& Stop) -> std::optional<TRecognition> {
      TScopeExit ReleaseBeside([this] { FBeside->Clear(); });
      TRecognition Recognition;
      if (!FBeside->SetImage(Picture) ||
          !FBeside->Execute(tesseract::RIL_TEXTLINE, Recognition.Records, std::nullopt, &Stop))
        return std::nullopt;
      Recognition.Words = FBeside->RecognizedWords();
      return Recognition;
    };
  return RecognizeEnhanced(
      Bitmap, [this](const QImage& Picture, TDeadline Deadline) { return RecognizePicture(Picture, Deadline); },
      FEnhancementTime, RecognizeBeside);
}

std::optional<TRecognition> TTesseractEngine::RecognizePicture(const QImage& Picture, TDeadline Deadline) {
  if (!FTesseract->SetImage(Picture))
    throw std::runtime_error("SetImage invalid");
  TRecognition Recognition;
  // A failure without a deadline reads as no text, as the plain read does.
  if (!FTesseract->Execute(tesseract::RIL_TEXTLINE, Recognition.Records, Deadline) && Deadline)
    return std::nullopt;
  Recognition.Words = FTesseract->RecognizedWords();
  return Recognition;
}
