#pragma once

#include "imaging/EnhancedRecognition.h"
#include "ocr/OCREngine.h"

#include <memory>

class TTesseractOCR5;

// The Tesseract library as an engine: text-line recognition of the image
// handed over (enhanced first unless switched off), with an API instance
// created and initialised by the caller.
class TTesseractEngine : public TOCREngine {
public:
  explicit TTesseractEngine(std::unique_ptr<TTesseractOCR5> Tesseract);
  ~TTesseractEngine() override;

  // Throws "SetImage invalid" when the library refuses the bitmap.
  TIteratorResultList RecognizeLines(const QImage& Bitmap) override;

  // The text lines of exactly this picture, and the confidence of every
  // word; none when Deadline passed first.
  std::optional<TRecognition> RecognizePicture(const QImage& Picture, TDeadline Deadline = std::nullopt);

  TTesseractOCR5& Tesseract() { return *FTesseract; }

  // How long an enhanced recognition may take; the default keeps it within
  // a share more than the plain read.
  void SetEnhancementTime(const TEnhancementTime& Time) { FEnhancementTime = Time; }

private:
  std::unique_ptr<TTesseractOCR5> FTesseract;
  // Reads the best guess of an enhanced recognition beside the capture.
  std::unique_ptr<TTesseractOCR5> FBeside;
  bool FBesideTried = false; // a twin that cannot be made is not tried again
  TEnhancementTime FEnhancementTime;
};
