// The File Check Sum page.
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

// Reading the controls first keeps what the operator typed elsewhere; only the checksum file name
// changes, and only when the dialog returns a path, so cancelling keeps the old name.
void MainDialog::OnBrowseCheckSumFile() {
    ExchangeFields(Direction::FromWindow);
    FileDialogRequest request;
    request.filter = "HXW Files (*.hxw;*.fxw)|*.hxw;*.fxw|";
    request.flags = ofn::FileMustExist | ofn::HideReadOnly;
    if (auto path = view_.ChooseFile(request)) Text(IDC_CHECKSUM_FILE) = *path;
    ExchangeFields(Direction::ToWindow);
}

// Shows checkSumType_ as one checked radio and enables the CRC start value only for the CRC kind.
// The sum-total branch also resets the domain to Auto before the domain refresh runs, so that
// refresh sees the new domain.
void MainDialog::RefreshChecksumType() {
    ExchangeFields(Direction::FromWindow);
    // One's complement is never offered.
    view_.Enable(IDC_CS_ONES, false);
    if (checkSumType_ == hxw::StoredCode(CheckSumKind::OnesComplement)) {
        view_.SetCheck(IDC_CS_ONES, true);
        view_.SetCheck(IDC_CS_SUM, false);
        view_.SetCheck(IDC_CS_CRC, false);
        view_.Enable(IDC_CRC_INIT_LABEL, false);
        view_.Enable(IDC_CRC_INIT, false);
    } else if (checkSumType_ == hxw::StoredCode(CheckSumKind::Crc)) {
        view_.SetCheck(IDC_CS_CRC, true);
        view_.SetCheck(IDC_CS_SUM, false);
        view_.SetCheck(IDC_CS_ONES, false);
        view_.Enable(IDC_CRC_INIT_LABEL, true);
        view_.Enable(IDC_CRC_INIT, true);
    } else {
        // The sum total always covers the whole file.
        view_.SetCheck(IDC_CS_SUM, true);
        view_.SetCheck(IDC_CS_ONES, false);
        view_.SetCheck(IDC_CS_CRC, false);
        view_.Enable(IDC_CRC_INIT_LABEL, false);
        view_.Enable(IDC_CRC_INIT, false);
        checkSumDomain_ = hxw::StoredCode(DomainMode::Auto);
    }
    // RefreshChecksumDomain begins by reading the controls back into the fields, so the CRC text
    // is cleared only after it; cleared earlier, the unchanged control text would be read back
    // over it.
    RefreshChecksumDomain();
    if (checkSumType_ != hxw::StoredCode(CheckSumKind::Crc)) Text(IDC_CRC_INIT).clear();
    ExchangeFields(Direction::ToWindow);
}

// The sum total locks the domain to Auto with all four domain controls disabled. Otherwise the
// radios follow checkSumDomain_, and only Manual enables the start and end boxes. A stored domain
// code that is neither Auto nor Manual leaves checks and enables as they were.
void MainDialog::RefreshChecksumDomain() {
    ExchangeFields(Direction::FromWindow);
    const uint32_t autoCode = hxw::StoredCode(DomainMode::Auto);
    const uint32_t manualCode = hxw::StoredCode(DomainMode::Manual);
    if (checkSumType_ == hxw::StoredCode(CheckSumKind::SumTotal)) {
        view_.SetCheck(IDC_CS_DOMAIN_AUTO, true);
        view_.SetCheck(IDC_CS_DOMAIN_MANUAL, false);
        view_.Enable(IDC_CS_DOMAIN_AUTO, false);
        view_.Enable(IDC_CS_DOMAIN_MANUAL, false);
        view_.Enable(IDC_CS_DOMAIN_START, false);
        view_.Enable(IDC_CS_DOMAIN_END, false);
    } else if (checkSumDomain_ == autoCode) {
        view_.SetCheck(IDC_CS_DOMAIN_AUTO, true);
        view_.SetCheck(IDC_CS_DOMAIN_MANUAL, false);
        view_.Enable(IDC_CS_DOMAIN_AUTO, true);
        view_.Enable(IDC_CS_DOMAIN_MANUAL, true);
        view_.Enable(IDC_CS_DOMAIN_START, false);
        view_.Enable(IDC_CS_DOMAIN_END, false);
    } else if (checkSumDomain_ == manualCode) {
        view_.SetCheck(IDC_CS_DOMAIN_AUTO, false);
        view_.SetCheck(IDC_CS_DOMAIN_MANUAL, true);
        view_.Enable(IDC_CS_DOMAIN_AUTO, true);
        view_.Enable(IDC_CS_DOMAIN_MANUAL, true);
        view_.Enable(IDC_CS_DOMAIN_START, true);
        view_.Enable(IDC_CS_DOMAIN_END, true);
    }
    // Auto empties the address boxes; Manual keeps them, since OnCheckSum will not run in Manual
    // while either is empty.
    if (checkSumDomain_ == autoCode) {
        Text(IDC_CS_DOMAIN_START).clear();
        Text(IDC_CS_DOMAIN_END).clear();
    }
    ExchangeFields(Direction::ToWindow);
}

// Returns without a word when there is no file name, or when the domain is Manual and an address
// box is empty. On failure the error box is shown, the info line emptied and nothing saved; on
// success the result line is written and the page's choices go to the settings file.
void MainDialog::OnCheckSum() {
    ExchangeFields(Direction::FromWindow);
    if (Text(IDC_CHECKSUM_FILE).empty()) return;
    if (checkSumDomain_ == hxw::StoredCode(DomainMode::Manual) && (Text(IDC_CS_DOMAIN_START).empty() || Text(IDC_CS_DOMAIN_END).empty()))
        return;

    view_.BeginWaitCursor();
    const uint32_t crcInit = ReadHex(Text(IDC_CRC_INIT));
    const uint32_t start = ReadHex(Text(IDC_CS_DOMAIN_START));
    const uint32_t end = ReadHex(Text(IDC_CS_DOMAIN_END));
    const uint32_t result = engine_.CheckSumFile(Text(IDC_CHECKSUM_FILE), checkSumType_, crcInit,
                                                 checkSumDomain_ != 0, start, end);
    if (result != 0) {
        ShowError(result);
        Text(IDC_CHECKSUM_INFO).clear();
    } else {
        // The line's form follows the kind: CRC, one's complement, or otherwise the sum line. When
        // the conversion page's stored type names none, no line is written and the info text keeps
        // its old content.
        const uint16_t value = engine_.LastCheckSum();
        if (checkSumType_ == hxw::StoredCode(CheckSumKind::Crc)) {
            Text(IDC_CHECKSUM_INFO) = texts::CrcLine(value);
        } else if (checkSumType_ == hxw::StoredCode(CheckSumKind::OnesComplement)) {
            Text(IDC_CHECKSUM_INFO) = texts::OnesComplementLine(value);
        } else if (const auto type = hxw::FileTypeFromStored(hxwFileType_)) {
            // The word follows the type chosen on the Hxw File Exchange page.
            Text(IDC_CHECKSUM_INFO) = texts::SumLine(*type, value);
        }
        settings_.checkSumFileName = Text(IDC_CHECKSUM_FILE);
        // The setting holds 16 bits, so a parsed value above 0xFFFF keeps only its low four hex
        // digits, e.g. 0x12345 is saved as 0x2345.
        settings_.crcInitialValue = static_cast<uint16_t>(crcInit);
        settings_.checkSumType = checkSumType_;
        settings_.checkSumDomainType = checkSumDomain_;
        settings_.checkSumDomainStart = start;
        settings_.checkSumDomainEnd = end;
        settings_.Save();
    }
    ExchangeFields(Direction::ToWindow);
    view_.RestoreWaitCursor();
    view_.EndWaitCursor();
}
