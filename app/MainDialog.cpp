/*
 * Holds the dialog's constructor, the text fields that mirror its edit boxes, the transfer between
 * those fields and the controls, start-up, command dispatch and tab switching. Each edit box has a
 * TextField in fields_, and the handlers follow one pattern: read the window into the fields with
 * ExchangeFields(FromWindow), change fields and member codes, then write everything back with
 * ExchangeFields(ToWindow). OnInitDialog fills the fields and codes from the settings file or
 * defaults, then lets the Refresh methods set radios and enables from those codes. OnCommand
 * routes control ids to the handlers, and OnTabChange shows one page's controls and saves the
 * chosen tab.
 */
#include "app/MainDialog.h"

#include "app/ControlIds.h"
#include "app/PageShared.h"
#include "app/TextUtil.h"
#include "base/Format.h"
#include "base/HexRead.h"
#include "base/ResultCodes.h"
#include "image/ImageType.h"

using hxw::Format;
using hxw::ReadHex;
using namespace pages;

// fields_ lists the eighteen text controls with their character limits, 0 meaning none: 8 for the
// four address boxes, 4 for the CRC start value and the ID code, 5 for the count. ExchangeFields
// walks this list front to back, so its order decides which fields are still read when one is too
// long.
MainDialog::MainDialog(DialogView& view, PageOperations& engine, const std::string& exeFolder)
    : view_(view),
      engine_(engine),
      fields_{
          {IDC_DOWNLOAD_FILE, 0, {}}, {IDC_HEX_FILE, 0, {}},        {IDC_HXW_FILE, 0, {}},
          {IDC_UPLOAD_FOLDER, 0, {}}, {IDC_UPLOAD_INFO, 0, {}},     {IDC_DOWNLOAD_INFO, 0, {}},
          {IDC_CONVERT_INFO, 0, {}},  {IDC_DOMAIN_RANGE, 0, {}},    {IDC_DOMAIN_END, 8, {}},
          {IDC_DOMAIN_START, 8, {}},  {IDC_CHECKSUM_FILE, 0, {}},   {IDC_CHECKSUM_INFO, 0, {}},
          {IDC_CRC_INIT, 4, {}},      {IDC_CS_DOMAIN_START, 8, {}}, {IDC_CS_DOMAIN_END, 8, {}},
          {IDC_ID_CODE, 4, {}},       {IDC_COUNT, 5, {}},           {IDC_SECURITY_INFO, 0, {}},
      },
      settings_(exeFolder) {}

MainDialog::~MainDialog() = default;

// A linear search over fields_. For an unknown id the shared static string is emptied on each such
// lookup, so anything written to it is gone by the next one.
std::string& MainDialog::Text(int id) {
    for (TextField& field : fields_) {
        if (field.id == id) return field.text;
    }
    static std::string none;  // never reached: every caller names one of the eighteen fields
    none.clear();
    return none;
}

// The const counterpart for outside readers; an unknown id gets a static string that nothing
// writes.
const std::string& MainDialog::Field(int id) const {
    for (const TextField& field : fields_) {
        if (field.id == id) return field.text;
    }
    static const std::string none;
    return none;
}

// ToWindow writes every field and reapplies its limit. FromWindow copies each control into its
// field in list order; the first field over its limit keeps the long text, raises one message box
// and ends the loop. For example, a 9-character IDC_DOMAIN_END (limit 8) leaves IDC_DOMAIN_START
// and every later field holding its old value.
bool MainDialog::ExchangeFields(Direction direction) {
    for (TextField& field : fields_) {
        if (direction == Direction::ToWindow) {
            view_.SetText(field.id, field.text);
            if (field.limit != 0) view_.LimitText(field.id, field.limit);
            continue;
        }
        field.text = view_.GetText(field.id);
        if (field.limit != 0 && field.text.size() > field.limit) {
            // The rest of the fields are not read: the transfer stops here.
            view_.ShowMessage(Format("Please enter no more than %u characters.", field.limit), kWindowCaption,
                              mb::Ok | mb::IconExclamation);
            return false;
        }
    }
    return true;
}

// ResultMessage turns the result code into the text, shown under the Error caption with only an OK
// button.
void MainDialog::ShowError(uint32_t code) {
    std::string text;
    ResultMessage(text, code);
    view_.ShowMessage(text, kErrorCaption, mb::Ok);
}

// Puts the bar back to the range 0..100 at position 0 after an operation.
void MainDialog::ResetProgress(int id) {
    Progress& progress = view_.ProgressBar(id);
    progress.SetRange(0, 100);
    progress.SetPos(0);
}

// ---------------------------------------------------------------- start-up and dispatch

bool MainDialog::OnInitDialog() {
    // This first transfer gives each limited edit box its limit before any text is loaded.
    ExchangeFields(Direction::ToWindow);

    view_.ResizeWindow(500, 305);
    view_.MoveControl(IDC_TAB, 10, 10, 475, 260);
    for (int index = 0; index < kPageCount; ++index) view_.InsertTabItem(IDC_TAB, index, TabText(index));

    // On a successful load, addresses are written as six hex digits and the CRC start value as
    // four, e.g. 0x1234 becomes "001234" and "1234". On failure the names are empty, the type is
    // Normal, both domains are Auto with zero addresses, the CRC start is FFFF and the kind is the
    // sum total.
    if (settings_.Load()) {
        Text(IDC_HEX_FILE) = settings_.hexFileName;
        hxwFileType_ = settings_.hxwFileType;
        Text(IDC_HXW_FILE) = settings_.hxwFileName;
        conversionDomain_ = settings_.hxwDomainType;
        Text(IDC_DOMAIN_START) = Format("%06X", settings_.hxwDomainStart);
        Text(IDC_DOMAIN_END) = Format("%06X", settings_.hxwDomainEnd);
        Text(IDC_CHECKSUM_FILE) = settings_.checkSumFileName;
        Text(IDC_CRC_INIT) = Format("%04X", settings_.crcInitialValue);
        // One's complement cannot be chosen on the page; a stored one becomes the sum total.
        if (settings_.checkSumType == hxw::StoredCode(CheckSumKind::OnesComplement))
            settings_.checkSumType = hxw::StoredCode(CheckSumKind::SumTotal);
        checkSumType_ = settings_.checkSumType;
        checkSumDomain_ = settings_.checkSumDomainType;
        Text(IDC_CS_DOMAIN_START) = Format("%06X", settings_.checkSumDomainStart);
        Text(IDC_CS_DOMAIN_END) = Format("%06X", settings_.checkSumDomainEnd);
        Text(IDC_DOWNLOAD_FILE) = settings_.downloadFileName;
        Text(IDC_UPLOAD_FOLDER) = settings_.uploadFileName;
    } else {
        Text(IDC_HEX_FILE).clear();
        Text(IDC_HXW_FILE).clear();
        Text(IDC_CHECKSUM_FILE).clear();
        Text(IDC_DOWNLOAD_FILE).clear();
        Text(IDC_UPLOAD_FOLDER).clear();
        hxwFileType_ = hxw::StoredCode(HxwFileType::Normal);
        conversionDomain_ = hxw::StoredCode(DomainMode::Auto);
        Text(IDC_DOMAIN_START) = "000000";
        Text(IDC_DOMAIN_END) = "000000";
        Text(IDC_CS_DOMAIN_START) = "000000";
        Text(IDC_CS_DOMAIN_END) = "000000";
        Text(IDC_CRC_INIT) = "FFFF";
        checkSumType_ = hxw::StoredCode(CheckSumKind::SumTotal);
        checkSumDomain_ = hxw::StoredCode(DomainMode::Auto);
    }

    // The security page is never loaded from settings: every start has security off, buzzer on,
    // and an empty ID code, count and info line.
    securityFlag_ = 0;
    Text(IDC_ID_CODE).clear();
    Text(IDC_COUNT).clear();
    buzzerFlag_ = 1;
    Text(IDC_SECURITY_INFO).clear();

    // The refreshes begin by reading the controls back into the fields; the controls must hold
    // what was just loaded, or the loaded names and addresses would be replaced by empty text.
    ExchangeFields(Direction::ToWindow);

    // RefreshTypeRadios already calls RefreshDomain and RefreshChecksumType calls
    // RefreshChecksumDomain; the direct calls repeat the same result from the same codes.
    RefreshTypeRadios();
    RefreshDomain();
    RefreshChecksumType();
    RefreshChecksumDomain();
    RefreshSecurityRadios();
    RefreshBuzzerRadios();

    // The tab control selected its first item when the items went in; a page number without a
    // tab must leave none selected, or that tab would look chosen over an empty pane and a click
    // on it would not change the page.
    const bool hasTab = settings_.tabId < kPageCount;
    view_.SetCurSel(IDC_TAB, hasTab ? settings_.tabId : -1);
    // Every page is shown or hidden explicitly; when tabId has no tab, every page is hidden.
    for (int page = 0; page < kPageCount; ++page) ShowPage(page, page == settings_.tabId);

    ExchangeFields(Direction::ToWindow);
    return true;
}

// Each radio case stores the new code before calling its Refresh, which redraws the whole group
// from that code, so the code is the only record of the choice.
bool MainDialog::OnCommand(int id) {
    switch (id) {
        case IDC_HEX_BROWSE:
            OnBrowseHex();
            break;
        case IDC_HXW_BROWSE:
            OnBrowseHxw();
            break;
        case IDC_CONVERT:
            OnConvert();
            break;
        case IDC_TYPE_NORMAL:
            hxwFileType_ = hxw::StoredCode(HxwFileType::Normal);
            RefreshTypeRadios();
            break;
        case IDC_TYPE_720:
            hxwFileType_ = hxw::StoredCode(HxwFileType::Series720);
            RefreshTypeRadios();
            break;
        case IDC_TYPE_4500:
            hxwFileType_ = hxw::StoredCode(HxwFileType::Series4500);
            RefreshTypeRadios();
            break;
        case IDC_TYPE_4BYTE:
            hxwFileType_ = hxw::StoredCode(HxwFileType::Byte4Mode);
            RefreshTypeRadios();
            break;
        case IDC_TYPE_8BYTE:
            hxwFileType_ = hxw::StoredCode(HxwFileType::Byte8Mode);
            RefreshTypeRadios();
            break;
        case IDC_DOMAIN_AUTO:
            conversionDomain_ = hxw::StoredCode(DomainMode::Auto);
            RefreshDomain();
            break;
        case IDC_DOMAIN_MANUAL:
            conversionDomain_ = hxw::StoredCode(DomainMode::Manual);
            RefreshDomain();
            break;

        case IDC_DOWNLOAD:
            OnDownload();
            break;
        case IDC_DOWNLOAD_BROWSE:
            OnBrowseDownload();
            break;
        case IDC_UPLOAD_BROWSE:
            OnBrowseUpload();
            break;
        case IDC_UPLOAD:
            OnUpload();
            break;

        case IDC_CHECKSUM_BROWSE:
            OnBrowseCheckSumFile();
            break;
        case IDC_CHECKSUM:
            OnCheckSum();
            break;
        case IDC_CS_SUM:
            checkSumType_ = hxw::StoredCode(CheckSumKind::SumTotal);
            RefreshChecksumType();
            break;
        case IDC_CS_ONES:
            checkSumType_ = hxw::StoredCode(CheckSumKind::OnesComplement);
            RefreshChecksumType();
            break;
        case IDC_CS_CRC:
            checkSumType_ = hxw::StoredCode(CheckSumKind::Crc);
            RefreshChecksumType();
            break;
        case IDC_CS_DOMAIN_AUTO:
            checkSumDomain_ = hxw::StoredCode(DomainMode::Auto);
            RefreshChecksumDomain();
            break;
        case IDC_CS_DOMAIN_MANUAL:
            checkSumDomain_ = hxw::StoredCode(DomainMode::Manual);
            RefreshChecksumDomain();
            break;

        case IDC_SECURITY_CANCEL:
            securityFlag_ = 0;
            RefreshSecurityRadios();
            break;
        case IDC_SECURITY_SET:
            securityFlag_ = 1;
            RefreshSecurityRadios();
            break;
        case IDC_BUZZER_ON:
            buzzerFlag_ = 1;
            RefreshBuzzerRadios();
            break;
        case IDC_BUZZER_OFF:
            buzzerFlag_ = 0;
            RefreshBuzzerRadios();
            break;
        case IDC_SECURITY_DOWNLOAD:
            OnSecurityDownload();
            break;
        default:
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- pages

void MainDialog::ShowPage(int page, bool show) {
    // Pages outside 0..kPageCount-1 are ignored. The template's group box is hidden in both
    // branches. A shown page's controls are made visible first and then moved to their layout
    // rectangles.
    if (page < 0 || page >= kPageCount) return;
    const Page& p = PageLayout(page);
    view_.Show(p.groupBox, false);
    if (!show) {
        for (const Placement* c = p.begin; c != p.end; ++c) view_.Show(c->id, false);
        return;
    }
    for (const Placement* c = p.begin; c != p.end; ++c) view_.Show(c->id, true);
    for (const Placement* c = p.begin; c != p.end; ++c)
        view_.MoveControl(c->id, c->x, c->y, c->width, c->height);
}

// Hides every page so the previous one goes away, whichever it was, then shows the selected one
// and saves the settings at once. The mask keeps 8 bits: a selection of -1 becomes 255, which
// ShowPage ignores, so no page shows, and the next start finds 255 >= kPageCount and selects no
// tab.
intptr_t MainDialog::OnTabChange() {
    for (int page = 0; page < kPageCount; ++page) ShowPage(page, false);
    settings_.tabId = static_cast<uint8_t>(view_.GetCurSel(IDC_TAB) & 0xFF);
    ShowPage(settings_.tabId, true);
    settings_.Save();
    return 0;
}
