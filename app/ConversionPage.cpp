// The Hxw File Exchange page: choosing the files, the type and the domain, and the conversion.
#include "app/MainDialog.h"

#include "app/ControlIds.h"
#include "app/PageShared.h"
#include "app/TextUtil.h"
#include "base/Format.h"
#include "base/HexRead.h"
#include "base/ResultCodes.h"
#include "engine/OperationTexts.h"
#include "image/ImageType.h"

using hxw::Format;
using hxw::ReadHex;
using namespace pages;

namespace {
// The page's type, when its stored code names one of the five.
std::optional<HxwFileType> KnownType(uint8_t code) { return hxw::FileTypeFromStored(code); }

// True only for a known type that hxw::IsWordMode reports as a word mode; an unknown stored code
// counts as not word mode, so its domain may still be Manual.
bool IsWordMode(uint8_t code) {
    const auto type = KnownType(code);
    return type && hxw::IsWordMode(*type);
}
}  // namespace

// Reads every control first, changes only the hex file name when a path comes back, then writes
// all fields back so nothing typed elsewhere is lost.
void MainDialog::OnBrowseHex() {
    ExchangeFields(Direction::FromWindow);
    FileDialogRequest request;
    request.filter = "HEX Files (*.hex;*.s;*.mot)|*.hex;*.s;*.mot|";
    request.flags = ofn::FileMustExist | ofn::HideReadOnly;
    if (auto path = view_.ChooseFile(request)) Text(IDC_HEX_FILE) = *path;
    ExchangeFields(Direction::ToWindow);
}

// A save dialog with an overwrite prompt, so the Hxw file need not exist yet.
void MainDialog::OnBrowseHxw() {
    ExchangeFields(Direction::FromWindow);
    FileDialogRequest request;
    request.save = true;
    request.filter = "HXW Files (*.hxw;*.fxw)|*.hxw;*.fxw|";
    request.flags = ofn::OverwritePrompt | ofn::HideReadOnly;
    if (auto path = view_.ChooseFile(request)) Text(IDC_HXW_FILE) = *path;
    ExchangeFields(Direction::ToWindow);
}

// The switch maps the type to its radio, and the loop checks that one and unchecks the other four.
// For a word-mode type the domain is forced to Auto before RefreshDomain, which applies the same
// rule again.
void MainDialog::RefreshTypeRadios() {
    ExchangeFields(Direction::FromWindow);
    // Exactly one is checked; a stored type outside the five shows as Normal and stays as it is.
    int chosen = IDC_TYPE_NORMAL;
    switch (KnownType(hxwFileType_).value_or(HxwFileType::Normal)) {
        case HxwFileType::Normal: chosen = IDC_TYPE_NORMAL; break;
        case HxwFileType::Series720: chosen = IDC_TYPE_720; break;
        case HxwFileType::Series4500: chosen = IDC_TYPE_4500; break;
        case HxwFileType::Byte4Mode: chosen = IDC_TYPE_4BYTE; break;
        case HxwFileType::Byte8Mode: chosen = IDC_TYPE_8BYTE; break;
    }
    for (int id : {IDC_TYPE_NORMAL, IDC_TYPE_720, IDC_TYPE_4500, IDC_TYPE_4BYTE, IDC_TYPE_8BYTE}) {
        view_.SetCheck(id, id == chosen);
    }
    if (IsWordMode(hxwFileType_)) conversionDomain_ = hxw::StoredCode(DomainMode::Auto);
    RefreshDomain();
    ExchangeFields(Direction::ToWindow);
}

// Besides the domain radios and boxes, this rewrites the range hint from the type's address limit.
// The Manual radio is enabled only outside the word modes, and Auto is always enabled.
void MainDialog::RefreshDomain() {
    ExchangeFields(Direction::FromWindow);
    // The word modes take the Auto domain only.
    const uint32_t autoCode = hxw::StoredCode(DomainMode::Auto);
    if (IsWordMode(hxwFileType_)) conversionDomain_ = autoCode;
    if (conversionDomain_ == autoCode) {
        view_.SetCheck(IDC_DOMAIN_AUTO, true);
        view_.SetCheck(IDC_DOMAIN_MANUAL, false);
        view_.Enable(IDC_DOMAIN_START, false);
        view_.Enable(IDC_DOMAIN_END, false);
    } else if (conversionDomain_ == hxw::StoredCode(DomainMode::Manual)) {
        view_.SetCheck(IDC_DOMAIN_AUTO, false);
        view_.SetCheck(IDC_DOMAIN_MANUAL, true);
        view_.Enable(IDC_DOMAIN_START, true);
        view_.Enable(IDC_DOMAIN_END, true);
    }
    view_.Enable(IDC_DOMAIN_AUTO, true);
    view_.Enable(IDC_DOMAIN_MANUAL, !IsWordMode(hxwFileType_));

    // A type that names none uses Normal's limit. With a limit of 0x3FFFF, for instance, the hint
    // reads "(000000h-03FFFFh)".
    const uint32_t limit = hxw::AddressLimit(KnownType(hxwFileType_).value_or(HxwFileType::Normal));
    Text(IDC_DOMAIN_RANGE) = Format("(000000h-%06Xh)", limit);

    if (conversionDomain_ == autoCode) {
        Text(IDC_DOMAIN_START).clear();
        Text(IDC_DOMAIN_END).clear();
    }
    ExchangeFields(Direction::ToWindow);
}

// Needs both file names, and both addresses when the domain is Manual. The Converting line is
// written to the window before the engine runs, so it stays in view during the conversion. The
// progress bar goes back to 0 at the end, whichever way the conversion went.
void MainDialog::OnConvert() {
    ExchangeFields(Direction::FromWindow);
    if (Text(IDC_HEX_FILE).empty() || Text(IDC_HXW_FILE).empty()) return;
    if (conversionDomain_ == hxw::StoredCode(DomainMode::Manual) && (Text(IDC_DOMAIN_START).empty() || Text(IDC_DOMAIN_END).empty()))
        return;

    view_.BeginWaitCursor();
    const std::string name = FileNamePart(Text(IDC_HXW_FILE));
    Text(IDC_CONVERT_INFO) = texts::Converting(name);
    ExchangeFields(Direction::ToWindow);

    const uint32_t start = ReadHex(Text(IDC_DOMAIN_START));
    const uint32_t end = ReadHex(Text(IDC_DOMAIN_END));
    // A stored type that names none goes to the conversion as it is, which refuses it.
    const uint32_t result = engine_.CreateHxwFile(Text(IDC_HEX_FILE), Text(IDC_HXW_FILE),
                                                  static_cast<HxwFileType>(hxwFileType_),
                                                  hxw::DomainFromStored(static_cast<uint8_t>(conversionDomain_)),
                                                  start, end,
                                                  view_.ProgressBar(IDC_CONVERT_PROGRESS));
    // On failure the info line is emptied and nothing is saved. On success the sum line is
    // appended only for a known type, and the page's choices are saved.
    if (result != 0) {
        ShowError(result);
        Text(IDC_CONVERT_INFO).clear();
        ExchangeFields(Direction::ToWindow);
    } else {
        std::string line = texts::Converted(name);
        if (const auto type = KnownType(hxwFileType_)) line += texts::SumLine(*type, engine_.LastCheckSum());
        Text(IDC_CONVERT_INFO) = line;
        ExchangeFields(Direction::ToWindow);

        settings_.hexFileName = Text(IDC_HEX_FILE);
        settings_.hxwFileType = hxwFileType_;
        settings_.hxwFileName = Text(IDC_HXW_FILE);
        settings_.hxwDomainType = conversionDomain_;
        settings_.hxwDomainStart = start;
        settings_.hxwDomainEnd = end;
        settings_.Save();
    }
    view_.RestoreWaitCursor();
    ResetProgress(IDC_CONVERT_PROGRESS);
    view_.EndWaitCursor();
}
