/*
 * Drives the main dialog's conversion page through the MainDialogTest fixture. Clicks go to the
 * dialog, typed text lands in the fake view, and the fake engine records every convert call it
 * receives. Parameterized suites cover the five type radios, inputs that must stop a conversion
 * before the engine runs, successful conversions and what they save, failures, and the five browse
 * buttons. Every test calls Start() before its first click. Where a test only wants the calls made
 * by the click under test, it clears view.log first, and At() gives a log entry's position so
 * steps can be put in order.
 */
#include "MainDialogFixture.h"
#include "app/ControlIds.h"

namespace {

// ------------------------------------------------------------------ Hxw File Exchange

struct TypeCase {
    // Control id the test clicks; it must end up the only checked one of the five type radios.
    int radio;
    // The code HxwFileTypeCode() must return after the click; it is not the radio id.
    uint8_t type;
    // Expected text of the range label 1044 after the click.
    const char* label;
    // Whether the manual domain radio 1035 stays enabled for this type; when false, the dialog
    // must fall back to Auto.
    bool manualOffered;
};

class TypeRadio : public MainDialogTest, public testing::WithParamInterface<TypeCase> {};

// Manual domain and both addresses are set before the type is clicked, so the test can see whether
// the type click keeps them or wipes them.
TEST_P(TypeRadio, ChecksOneAndShowsItsRange) {
    Start();
    Click(IDC_DOMAIN_MANUAL);
    view.Type(1038, "100");
    view.Type(1039, "200");
    Click(GetParam().radio);
    EXPECT_EQ(dialog->HxwFileTypeCode(), GetParam().type);
    // Each of the five type radios is checked only when it is the one clicked; the id is streamed
    // so a failure names the radio.
    for (int id : {1021, 1022, 1023, 1029, 1033}) EXPECT_EQ(Checked(id), id == GetParam().radio) << id;
    EXPECT_EQ(view.TextOf(1044), GetParam().label);
    EXPECT_EQ(Enabled(1035), GetParam().manualOffered);
    EXPECT_TRUE(Enabled(1034));
    // The three types that offer a manual domain keep the typed start "100" and leave the end box
    // enabled.
    if (GetParam().manualOffered) {
        EXPECT_TRUE(Checked(1035));
        EXPECT_EQ(view.TextOf(1038), "100");
        EXPECT_TRUE(Enabled(1039));
    } else {
        // The word modes take the Auto domain only.
        EXPECT_TRUE(Checked(1034));
        EXPECT_FALSE(Checked(1035));
        // With Auto forced, the domain the dialog reports reads 0, the same value a saved Auto
        // domain writes.
        EXPECT_EQ(dialog->ConversionDomain(), 0u);
        for (int id : {1038, 1039}) {
            EXPECT_FALSE(Enabled(id));
            EXPECT_EQ(view.TextOf(id), "");
        }
    }
}

// Radios 1022 and 1023 narrow the range label; 1029 and 1033 (codes 4 and 8) keep the full range
// but lose the manual domain.
INSTANTIATE_TEST_SUITE_P(Radios, TypeRadio,
                         testing::Values(TypeCase{1021, 0, "(000000h-FFFFFFFFh)", true},
                                         TypeCase{1022, 1, "(000000h-000FFFh)", true},
                                         TypeCase{1023, 3, "(000000h-003FFFh)", true},
                                         TypeCase{1029, 4, "(000000h-FFFFFFFFh)", false},
                                         TypeCase{1033, 8, "(000000h-FFFFFFFFh)", false}));

// Leaving manual empties and disables both address boxes, and going back to manual does not bring
// the old text back.
TEST_F(MainDialogTest, SwitchingToAutoEmptiesTheAddressBoxes) {
    Start();
    Click(IDC_DOMAIN_MANUAL);
    EXPECT_TRUE(Enabled(1038));
    EXPECT_TRUE(Enabled(1039));
    view.Type(1038, "1000");
    view.Type(1039, "1FFF");
    Click(IDC_DOMAIN_AUTO);
    EXPECT_EQ(view.TextOf(1038), "");
    EXPECT_EQ(view.TextOf(1039), "");
    EXPECT_FALSE(Enabled(1038));
    Click(IDC_DOMAIN_MANUAL);
    EXPECT_EQ(view.TextOf(1038), "");
    EXPECT_EQ(view.TextOf(1039), "");
    EXPECT_TRUE(Enabled(1039));
}

// One case per way a required input can be missing: hex name, hxw name, or one manual address
// while the other is filled.
struct MissingInput {
    const char* hex;
    const char* hxw;
    bool manual;
    const char* start;
    const char* end;
};

class ConvertDoesNothing : public MainDialogTest, public testing::WithParamInterface<MissingInput> {};

// The manual click comes first because only the manual domain enables the address boxes that take
// the start and end text.
TEST_P(ConvertDoesNothing, WhenAnInputIsEmpty) {
    Start();
    if (GetParam().manual) Click(IDC_DOMAIN_MANUAL);
    view.Type(1000, GetParam().hex);
    view.Type(1002, GetParam().hxw);
    view.Type(1038, GetParam().start);
    view.Type(1039, GetParam().end);
    // Clearing the log here means the cursor and text checks below see only what the convert click
    // did.
    view.log.clear();
    Click(IDC_CONVERT);
    // No engine call, no message box, no busy cursor, no status text and no settings file: the
    // click must stop before doing anything.
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_TRUE(view.Calls("cursor").empty());
    EXPECT_TRUE(view.Calls("text ").empty());
    EXPECT_FALSE(dir.Exists("ZV.DEF"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertDoesNothing,
                         testing::Values(MissingInput{"", "C:\\b.hxw", false, "", ""},
                                         MissingInput{"C:\\a.hex", "", false, "", ""},
                                         MissingInput{"C:\\a.hex", "C:\\b.hxw", true, "1000", ""},
                                         MissingInput{"C:\\a.hex", "C:\\b.hxw", true, "", "1000"}));

struct ConvertCase {
    int typeRadio;
    bool manual;
    const char* start;
    const char* end;
    uint32_t type, mode, startValue, endValue;
    const char* line;
};

class ConvertSucceeds : public MainDialogTest, public testing::WithParamInterface<ConvertCase> {};

// Sets type and domain, types both names and the addresses, then checks the engine call, the order
// of the visible steps, the progress bar and the saved settings.
TEST_P(ConvertSucceeds, ReportsSavesAndResets) {
    const ConvertCase& k = GetParam();
    Start();
    Click(k.typeRadio);
    if (k.manual) Click(IDC_DOMAIN_MANUAL);
    view.Type(1000, "C:\\src\\prog.hex");
    view.Type(1002, "C:\\out dir\\PROG.HXW");
    view.Type(1038, k.start);
    view.Type(1039, k.end);
    // The fake engine's checksum 0x1A2B must come back in the done line as "1A2Bh".
    engine.lastCheckSum = 0x1A2B;
    view.log.clear();
    Click(IDC_CONVERT);

    ASSERT_EQ(engine.calls.size(), 1u);
    EngineCall& call = engine.calls[0];
    // The engine gets the hex name first and the hxw name second, exactly as typed, spaces
    // included.
    EXPECT_EQ(call.texts, std::vector<std::string>({"C:\\src\\prog.hex", "C:\\out dir\\PROG.HXW"}));
    // Numbers go in the order type code, domain mode (0 Auto, 1 manual), start, end.
    EXPECT_EQ(call.numbers, std::vector<uint32_t>({k.type, k.mode, k.startValue, k.endValue}));
    EXPECT_EQ(call.progress, &view.progress[IDC_CONVERT_PROGRESS]);
    // Status text as it stood while the engine ran: the running line names the output file without
    // its folder.
    EXPECT_EQ(call.windowTexts[1016], "It changes into a PROG.HXW file.");
    EXPECT_EQ(view.TextOf(1016), k.line);

    // Log order must be busy cursor, running line, engine call, done line, cursor restore, cursor
    // end.
    const int begin = At("cursor begin");
    const int running = At("text 1016=It changes into a PROG.HXW file.");
    const int convert = At("engine convert");
    const int done = At(std::string("text 1016=") + k.line);
    const int restore = At("cursor restore");
    const int end = At("cursor end");
    EXPECT_TRUE(begin < running && running < convert && convert < done && done < restore && restore < end);

    const FakeProgress& bar = view.progress[IDC_CONVERT_PROGRESS];
    // After the run the bar is left at range 0..100 with position 0.
    EXPECT_EQ(bar.range, std::make_pair(0u, 100u));
    EXPECT_EQ(bar.pos, 0u);

    const std::vector<std::string> lines = Saved();
    // Saved() holds all 39 settings lines; elements 4, 7, 10, 13, 16 and 17 hold hex name, type,
    // hxw name, domain mode, start and end.
    ASSERT_EQ(lines.size(), 39u);
    EXPECT_EQ(lines[4], "C:\\src\\prog.hex");
    EXPECT_EQ(lines[7], std::to_string(k.type));
    EXPECT_EQ(lines[10], "C:\\out dir\\PROG.HXW");
    EXPECT_EQ(lines[13], k.manual ? "1" : "0");
    char start[16], endText[16];
    // Addresses are saved as eight upper-case hex digits: 0x100 becomes "00000100".
    std::snprintf(start, sizeof start, "%08X", k.startValue);
    std::snprintf(endText, sizeof endText, "%08X", k.endValue);
    EXPECT_EQ(lines[16], start);
    EXPECT_EQ(lines[17], endText);
}

// Lenient address reading: " 10" gives 0x10 because leading blanks are skipped, and "FFFzz" gives
// 0xFFF because reading stops at the first non-hex digit. Types 1 and 3 report a Datasum, the
// other types a Checksum.
INSTANTIATE_TEST_SUITE_P(
    Types, ConvertSucceeds,
    testing::Values(ConvertCase{1021, false, "", "", 0, 0, 0, 0,
                                "Creation of a PROG.HXW file was completed.  Checksum :1A2Bh."},
                    ConvertCase{1021, true, "100", "ffff", 0, 1, 0x100, 0xFFFF,
                                "Creation of a PROG.HXW file was completed.  Checksum :1A2Bh."},
                    ConvertCase{1022, true, " 10", "FFFzz", 1, 1, 0x10, 0xFFF,
                                "Creation of a PROG.HXW file was completed.  Datasum :1A2Bh."},
                    ConvertCase{1023, false, "", "", 3, 0, 0, 0,
                                "Creation of a PROG.HXW file was completed.  Datasum :1A2Bh."},
                    ConvertCase{1029, false, "", "", 4, 0, 0, 0,
                                "Creation of a PROG.HXW file was completed.  Checksum :1A2Bh."},
                    ConvertCase{1033, false, "", "", 8, 0, 0, 0,
                                "Creation of a PROG.HXW file was completed.  Checksum :1A2Bh."}));

// An engine result of 0x5003 must show one message box with the text "HEX Data error(03)" and the
// caption "Error".
TEST_F(MainDialogTest, FailedConversionShowsErrorClearsLineAndSavesNothing) {
    Start();
    view.Type(1000, "C:\\a.hex");
    view.Type(1002, "C:\\PROG.HXW");
    engine.results = {0x5003};
    Click(IDC_CONVERT);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "HEX Data error(03)");
    EXPECT_EQ(view.boxes[0].caption, "Error");
    EXPECT_EQ(view.boxes[0].style, 0u);
    // While the box is open the running line is still shown; it is cleared only after the box
    // closes.
    EXPECT_EQ(view.boxes[0].textsWhileOpen[1016], "It changes into a PROG.HXW file.");
    EXPECT_EQ(view.TextOf(1016), "");
    EXPECT_FALSE(dir.Exists("ZV.DEF"));
    EXPECT_EQ(view.progress[IDC_CONVERT_PROGRESS].range, std::make_pair(0u, 100u));
    EXPECT_EQ(view.progress[IDC_CONVERT_PROGRESS].pos, 0u);
    // The error box appears before the cursor is restored, so the busy cursor is still on while it
    // is shown.
    EXPECT_LT(At("box Error: HEX Data error(03)"), At("cursor restore"));
}

// A successful conversion writes ZV.DEF; a later failed one must not touch it, even though the hex
// name has changed.
TEST_F(MainDialogTest, FailedConversionKeepsTheLastSuccessInTheSettings) {
    Start();
    view.Type(1000, "C:\\good.hex");
    view.Type(1002, "C:\\good.hxw");
    Click(IDC_CONVERT);
    const std::string saved = dir.Read("ZV.DEF");
    view.Type(1000, "C:\\bad.hex");
    engine.results = {0x7000};
    Click(IDC_CONVERT);
    EXPECT_EQ(dir.Read("ZV.DEF"), saved);
    EXPECT_EQ(view.boxes.back().text, "Opening of file is failed.");
}

// ------------------------------------------------------------------ browse dialogs

struct BrowseCase {
    int button;
    int field;
    bool save;
    const char* filter;
    const char* ext;
    unsigned flags;
    const char* chosen;
    const char* shown;
};

class Browse : public MainDialogTest, public testing::WithParamInterface<BrowseCase> {};

// The first click is cancelled and the second returns a path; the test then checks the request
// behind the second click.
TEST_P(Browse, AsksWithItsFilterAndTakesTheChoice) {
    const BrowseCase& k = GetParam();
    Start();
    view.Type(k.field, "C:\\old");
    // Answers are taken in order: nullopt acts as a cancelled dialog, and the string is the chosen
    // path.
    view.fileAnswers = {std::nullopt, std::string(k.chosen)};
    Click(k.button);  // cancelled: the text stays
    EXPECT_EQ(view.TextOf(k.field), "C:\\old");
    Click(k.button);
    EXPECT_EQ(view.TextOf(k.field), k.shown);
    // The dialog's own copy of the field matches what the view shows, so the choice also reaches
    // the dialog's data.
    EXPECT_EQ(dialog->Field(k.field), k.shown);
    ASSERT_EQ(view.fileRequests.size(), 2u);
    const FileDialogRequest& request = view.fileRequests[1];
    EXPECT_EQ(request.save, k.save);
    EXPECT_EQ(request.filter, k.filter);
    EXPECT_EQ(request.defaultExt, k.ext);
    // The dialog opens with an empty initial name even though the field held "C:\\old".
    EXPECT_EQ(request.initialName, "");
    EXPECT_EQ(request.flags, k.flags);
    // Browsing never saves settings.
    EXPECT_FALSE(dir.Exists("ZV.DEF"));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Browse,
    testing::Values(BrowseCase{1001, 1000, false, "HEX Files (*.hex;*.s;*.mot)|*.hex;*.s;*.mot|", "", 0x1004,
                               "C:\\w\\a.mot", "C:\\w\\a.mot"},
                    BrowseCase{1003, 1002, true, "HXW Files (*.hxw;*.fxw)|*.hxw;*.fxw|", "", 0x0006,
                               "C:\\w\\new", "C:\\w\\new"},
                    BrowseCase{1007, 1004, false, "Down load Files (*.hxw;*.fxw;*.pbt)|*.hxw;*.fxw;*.pbt|",
                               "", 0x1004, "D:\\p.pbt", "D:\\p.pbt"},
                    BrowseCase{1011, 1010, true, "Up load Files (*.*)|*.*|", "tmp", 0x0004, "C:\\up load\\x",
                               "C:\\up load\\"},
                    BrowseCase{1018, 1017, false, "HXW Files (*.hxw;*.fxw)|*.hxw;*.fxw|", "", 0x1004,
                               "C:\\s.fxw", "C:\\s.fxw"}));

}  // namespace
