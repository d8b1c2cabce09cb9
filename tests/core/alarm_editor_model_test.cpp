// The alarm editor's decisions: what an alarm opens with, what OK stores, and
// the wave and icon pickers' starting folders.
#include "editors/alarm_editor_model.h"

#include <gtest/gtest.h>

#include "core/test_support.h"

namespace tavrix {
namespace {

// The model is built over the fixture's core, so Load(1) opens the event passed to the constructor
// and Ok() writes what stored() later returns.
struct AlarmFixture : test::EditedEventFixture {
    AlarmEditorModel model{core};
    // The default empty EventRecord gives an alarm with every field blank, which the first case of
    // the next test treats as a new alarm.
    explicit AlarmFixture(EventRecord e = {}) : EditedEventFixture(std::move(e), "Alarm") {}
};

TEST(AlarmEditorModel, OpensAndStoresTheLookStyleAndLogLevelInTheirCanonicalForms) {
    struct Case {
        const char* look;
        const char* style;
        const char* logFlags;
        const char* previewFont;
        int previewSize;
        int sizeEntry;  // -1: none selected
        int stylePosition;
        const char* storedLook;
        const char* storedStyle;
        const char* storedLog;
    } cases[] = {
        // A new alarm: nothing chosen; the preview uses the alarm window's font.
        {"", "", "", "MS Sans Serif", 12, -1, 0, "|0|0|\\", "1", "0"},
        {"Arial|0|0|\\", "7", "7x", "Arial", 12, -1, 3, "Arial|0|0|\\", "7", "2x"},
        {"Arial|14|255|C:\\Icons\\bell.ico", "0", "10000000", "Arial", 14, 3, 4,
         "Arial|14|255|C:\\Icons\\bell.ico", "0", "10000000"},
        // An odd size stays as loaded, with no entry selected.
        {"Courier New|13|0|\\", "6", "2", "Courier New", 13, -1, 7, "Courier New|13|0|\\", "6", "2"},
        {"Arial|9", "9", "1", "Arial", 9, -1, 0, "Arial|9|0|\\", "1", "1"},
    };
    // The style list is not in number order: style 1 opens at position 0, 7 at 3, 0 at 4 and 6 at
    // 7, while an empty or unknown style ("9") opens at 0 and is stored as "1". A look without its
    // closing parts ("Arial|9") is written back in full as "Arial|9|0|\\".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look);
        EventRecord e;
        e[fldAlarmLook] = c.look;
        e[fldStyle] = c.style;
        e[fldLogFlags] = c.logFlags;
        AlarmFixture f(e);
        EXPECT_FALSE(f.model.Load(1));
        EXPECT_EQ(f.model.PreviewFont(), c.previewFont);
        EXPECT_EQ(f.model.PreviewSize(), c.previewSize);
        // A stored size of 0 previews at 12 with no entry selected; size 14 selects entry 3, while
        // 13 and 9 keep their size with nothing selected.
        EXPECT_EQ(f.model.view().size.value_or(-1), c.sizeEntry);
        EXPECT_EQ(f.model.view().style, c.stylePosition);
        ASSERT_TRUE(f.model.Ok().has_value());
        EXPECT_EQ(f.stored()[fldAlarmLook], c.storedLook);
        EXPECT_EQ(f.stored()[fldStyle], c.storedStyle);
        EXPECT_EQ(f.stored()[fldLogFlags], c.storedLog);
    }
}

TEST(AlarmEditorModel, ChoicesChangeOnlyTheirOwnPartOfTheLook) {
    EventRecord e;
    e[fldAlarmLook] = "Arial|14|255|C:\\Icons\\bell.ico";
    e[fldSpare] = "kept";
    AlarmFixture f(e);
    f.model.Load(1);
    // Each choice reports true only when it changes the look: entry 3 is the current 14, entry 0
    // is a new size, and 99 is outside the list; the colour behaves the same way with 255 and
    // 65280.
    EXPECT_FALSE(f.model.SizeChosen(3));  // already 14
    EXPECT_TRUE(f.model.SizeChosen(0));
    EXPECT_FALSE(f.model.SizeChosen(99));
    EXPECT_FALSE(f.model.ColourChosen(255));
    EXPECT_TRUE(f.model.ColourChosen(65280));
    f.model.FontChosen("Times New Roman");
    f.model.IconCleared();
    f.model.Ok();
    // Entry 0 is stored as size 8, the cleared icon as "\\", and the unrelated fldSpare comes back
    // untouched.
    EXPECT_EQ(f.stored()[fldAlarmLook], "Times New Roman|8|65280|\\");
    EXPECT_EQ(f.stored()[fldSpare], "kept");
}

TEST(AlarmEditorModel, WavePickerStartsInTheWaveFolderOnlyWhenItExists) {
    struct Case {
        std::string waveDir;
        bool usesField;
    };
    AlarmFixture probe;
    const std::string existing = probe.folder.dir();
    // The probe fixture only supplies a folder that exists; "gone\\" under it has never been
    // created, so it falls back like the empty and "\\" folders.
    const Case cases[] = {{"", false}, {"\\", false}, {existing + "gone\\", false}, {existing, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waveDir);
        EventRecord e;
        e[fldDescription] = "Wake";
        e[fldWaveDir] = c.waveDir;
        e[fldWaveFile] = "ring.wav";
        AlarmFixture f(e);
        f.core.settings.WFPath = "D:\\Sounds\\";
        f.model.Load(1);
        const FilePickRequest r = f.model.WavePick();
        EXPECT_EQ(r.initialFolder, c.usesField ? c.waveDir : "D:\\Sounds\\");
        EXPECT_EQ(r.title, "Set Wave File for : Wake");
        EXPECT_EQ(r.fileName, "ring.wav");
        // The filter holds embedded NULs, so it is built with an explicit length: 18 characters of
        // "Wave files (*.wav)", a NUL, 5 of "*.wav" and a closing NUL make 25.
        EXPECT_EQ(r.filter, std::string("Wave files (*.wav)\0*.wav\0", 25));
    }
}

TEST(AlarmEditorModel, TestPlaysOnlyAWaveFileThatExists) {
    AlarmFixture probe;
    EventRecord e;
    e[fldWaveOn] = "T";
    e[fldWaveDir] = probe.folder.dir();
    e[fldWaveFile] = "ring.wav";
    AlarmFixture f(e);
    f.model.Load(1);
    EXPECT_FALSE(f.model.TestEnabled());
    f.folder.Write("ring.wav", "RIFF");
    // TestEnabled reads the wave folder from core.WorkEvent at the time of the call, so pointing
    // it there at this fixture's folder, where ring.wav was just written, is enough after Load.
    f.core.WorkEvent[fldWaveDir] = f.folder.dir();
    EXPECT_TRUE(f.model.TestEnabled());
    EXPECT_EQ(f.model.TestPath().value_or(""), f.folder.Path("ring.wav"));
    // Unticking the wave disables Test though the file is still there; clearing the wave removes
    // the path, and OK then stores "F" with an empty file and folder.
    f.model.WaveOnClicked(false);
    EXPECT_FALSE(f.model.TestEnabled());
    f.model.WaveCleared();
    EXPECT_FALSE(f.model.TestPath().has_value());
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldWaveOn], "F");
    EXPECT_EQ(f.stored()[fldWaveFile], "");
    EXPECT_EQ(f.stored()[fldWaveDir], "");
}

// Open and OK, again and again, leave every icon path as it was; a change of
// the icon writes the new one whole.
TEST(AlarmEditorModel, UnchangedIconPathSurvivesEveryOk) {
    // Drive-relative, bare, full and UNC paths, and "\\" for no icon, must come back byte for byte
    // after three open-and-OK rounds, so the stored path is never rebuilt from its folder and
    // file.
    for (const char* look : {"Arial|14|255|C:bell.ico", "Arial|14|255|bell.ico", "Arial|14|255|C:\\Icons\\bell.ico",
                             "Arial|14|255|\\\\server\\share\\bell.ico", "Arial|14|255|\\"}) {
        SCOPED_TRACE(look);
        EventRecord e;
        e[fldAlarmLook] = look;
        AlarmFixture f(e);
        for (int cycle = 0; cycle < 3; ++cycle) {
            f.model.Load(1);
            ASSERT_TRUE(f.model.Ok().has_value());
            EXPECT_EQ(f.stored()[fldAlarmLook], look) << "after OK " << cycle + 1;
        }
    }
    EventRecord e;
    e[fldAlarmLook] = "Arial|14|255|C:bell.ico";
    AlarmFixture f(e);
    f.model.Load(1);
    // A picked icon replaces the whole stored path with the full path from the picker, and
    // clearing it later stores "\\".
    f.model.IconPicked(OpenFileResult{"D:\\Art\\ring.ico", "ring.ico"});
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldAlarmLook], "Arial|14|255|D:\\Art\\ring.ico");
    f.model.Load(1);
    f.model.IconCleared();
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldAlarmLook], "Arial|14|255|\\");
}

TEST(AlarmEditorModel, PickedWaveAndIconRememberTheirFolders) {
    AlarmFixture f;
    f.model.Load(1);
    // The picked name carries a NUL and trailing text, built with an explicit length of 14, so the
    // stored fldWaveFile shows that only the part before the NUL is kept.
    f.model.WavePicked(OpenFileResult{"C:\\Media\\chime.wav", std::string("chime.wav\0junk", 14)});
    f.model.IconPicked(OpenFileResult{"C:\\Icons\\bell.exe", "bell.exe"});
    // The folder of each picked file is saved to the settings with its trailing backslash, where
    // the next pick starts.
    EXPECT_EQ(f.core.settings.WFPath, "C:\\Media\\");
    EXPECT_EQ(f.core.settings.DPPath, "C:\\Icons\\");
    f.model.Ok();
    EXPECT_EQ(f.stored()[fldWaveDir], "C:\\Media\\");
    EXPECT_EQ(f.stored()[fldWaveFile], "chime.wav");
    EXPECT_EQ(f.stored()[fldAlarmLook], "|0|0|C:\\Icons\\bell.exe");
}

}  // namespace
}  // namespace tavrix
