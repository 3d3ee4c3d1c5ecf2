#include "app/UnitFormOCR.h"

#include "app/OCRResultForm.h"
#include "capture/SelectForm.h"
#include "platform/Platform.h"
#include "settings/ConfigIni.h"

// The preprocessing picker: a sample of the screen in a dialog whose slider
// chooses the binarisation threshold of every later capture. The pipeline
// copies and reads the sample like any job; the dialog is window-modal to
// the main window and runs in the program's own event loop.

void TFormOCR::mnuSelectOCRResultClick(TDone Done) {
  if (!Done)
    Done = [] {};
  // One picker at a time: asking again brings the open one forward.
  if (FPicker) {
    FPicker->raise();
    FPicker->activateWindow();
    Done();
    return;
  }
  // The main window is out of the way while the screen is copied and while
  // the dialog is open; the copy waits until the screen beneath it has been
  // drawn.
  WatchUncovering(this);
  FPlatform.SetWindowAlpha(this, 0);
  FSelectionForm->hide();
  // The stored engine, not the menu's choice.
  const std::optional<TOCREngineKind> Engine = OCREngineFromName(FConfigIni->Read(Settings::Engine));
  FPipeline->CaptureSample(Engine, [this, Done = std::move(Done)](std::optional<QImage> Sample) {
    // No sample: the engine found no text, it failed (and said so), or the
    // picker was cancelled. Nothing to show.
    if (Sample)
      OpenPicker(std::move(*Sample));
    else
      ShowMainAfterPicker();
    Done();
  });
}

void TFormOCR::OpenPicker(QImage Sample) {
  FPickerSample = std::move(Sample);
  auto* Dialog = new TOCRResultForm(this);
  Dialog->setAttribute(Qt::WA_DeleteOnClose);
  Dialog->FImage = &FPickerSample;
  if (FPipeline->OCRThreshold() != -1)
    Dialog->SetOCRThreshold(FPipeline->OCRThreshold());
  connect(Dialog, &QDialog::finished, this, [this, Dialog](int Result) {
    FPipeline->SetOCRThreshold(Result == QDialog::Accepted ? Dialog->OCRThreshold() : -1);
    FPicker = nullptr; // closed; it is deleted later
    ShowMainAfterPicker();
  });
  FPicker = Dialog;
  Dialog->open();
}

void TFormOCR::ShowMainAfterPicker() {
  AlphaBlendValue = 255;
  FPlatform.SetWindowAlpha(this, AlphaBlendValue);
}
