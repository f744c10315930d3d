// The conversions' steps that a check follows, in the words zelq-check tells
// them in (support/sites.hpp): each check names one of these where it is
// written, and a new check cannot be written without one.
#pragma once

#include "support/sites.hpp"

namespace zelq::steps {

namespace part {
// These texts open a sentence that the verb and the file then finish, hence the comma at their
// end: "pass 2, weighing a leftover NewPlay.Qvx, looks for the node's player file Players.Qvx".
inline constexpr char kRewrite[] = "pass 1, the rewrite of the command list,";
inline constexpr char kConfigRecord[] = "pass 1, weighing a leftover NewCfg.Qvx,";
inline constexpr char kPlayerStart[] = "pass 2, weighing a leftover NewPlay.Qvx,";
inline constexpr char kConfigStart[] = "pass 3, weighing a leftover NewCfg.Qvx,";
inline constexpr char kConfigLayout[] = "pass 3, telling the layout of a configuration file,";
// Names no single pass, because the helpers that compare a leftover or measure it alone serve both
// the player and the configuration files.
inline constexpr char kLeftover[] = "a pass, weighing a leftover temporary file,";
// Shared by the three tests that decide whether pass 1, 2 or 3 visits a node, so the text cannot
// say which pass asked.
inline constexpr char kNode[] = "a pass, looking at a node,";
}  // namespace part

namespace file {
inline constexpr char kList[] = "the command list 3rdparty.dat";
inline constexpr char kTempList[] = "the temporary file NewParty.qvx";
inline constexpr char kListLeftover[] = "a leftover NewParty.qvx";
// Stands in both places of kWeighRewrite, so a failure while comparing names the pair and not one
// file of it.
inline constexpr char kListOrLeftover[] =
    "a leftover NewParty.qvx and a command list it may belong to";
inline constexpr char kConfig[] = "the node's configuration file Quorvex.Cfg";
inline constexpr char kPlayers[] = "the node's player file Players.Qvx";
inline constexpr char kPlayerLeftover[] = "the leftover temporary file NewPlay.Qvx";
inline constexpr char kConfigLeftover[] = "the leftover temporary file NewCfg.Qvx";
// ComparePrefix checks both of its files with the same steps, so the text has to cover either one.
inline constexpr char kLeftoverAndBeside[] = "the leftover and the file beside it";
}  // namespace file

// Pass 1's own steps.
inline constexpr Step kListReplacementDeleted{part::kRewrite, "deletes",
                                              "a NewList.Qvx left beside the command list"};
inline constexpr Step kTempListOpened{part::kRewrite, "opens", file::kTempList};
inline constexpr Step kTempListCreated{part::kRewrite, "creates", file::kTempList};
inline constexpr Step kTempListClosed{part::kRewrite, "closes", file::kTempList};
inline constexpr Step kTempListDeleted{part::kRewrite, "deletes", file::kTempList};
inline constexpr Step kTempListSought{part::kRewrite, "looks for", file::kTempList};
inline constexpr Step kListOpened{part::kRewrite, "opens", file::kList};
inline constexpr Step kListReplaced{part::kRewrite, "makes the replacement of", file::kList};
inline constexpr Step kListClosed{part::kRewrite, "closes", file::kList};
inline constexpr Step kListSought{part::kRewrite, "looks for", file::kList};
inline constexpr Step kListLocked{part::kRewrite, "locks the directory of", file::kList};
inline constexpr Step kListLeftoverOpened{part::kRewrite, "opens", file::kListLeftover};
inline constexpr Step kListLeftoverRead{part::kRewrite, "reads", file::kListLeftover};
inline constexpr Step kListLeftoverClosed{part::kRewrite, "closes", file::kListLeftover};
inline constexpr Step kListLeftoverOwned{
    part::kRewrite, "asks who owns", "a leftover NewParty.qvx and the command list it completes"};
inline constexpr Step kListLeftoverUndecided{part::kRewrite, "cannot tell the stage of",
                                             "a leftover NewParty.qvx, and stops"};
inline constexpr Step kListChangeable{
    part::kRewrite, "asks whether it may change",
    "the command list 3rdparty.dat, NewList.Qvx beside it and the temporary file NewParty.qvx"};
// Unlike kListChangeable, this text leaves out NewParty.qvx, which here is the leftover that
// completes the list.
inline constexpr Step kCompletedListChangeable{
    part::kRewrite, "asks whether it may change",
    "the command list that a leftover NewParty.qvx completes and NewList.Qvx beside it"};

// Pass 1's shared steps: a list's text carried from `from` to `to`, where the
// rewrite writes the temporary file, the write-back the list, and the weighing
// of a leftover compares them.
inline constexpr int kFrom = 0, kTo = 1;
// The files stand in the order kFrom, kTo. The rewrite goes from the list to the temporary file
// and kWriteBack names the same two the other way round, so swapping a pair would make failures
// name the wrong file. The part is null because the steps these callers share carry part::kRewrite
// themselves.
inline constexpr Caller kRewrite{"rewrite", nullptr, {file::kList, file::kTempList}};
inline constexpr Caller kWriteBack{"write back", nullptr, {file::kTempList, file::kList}};
inline constexpr Caller kWeighRewrite{
    "weigh rewrite", nullptr, {file::kListOrLeftover, file::kListOrLeftover}};
// The first configuration record read for the rewrite, and for the weighing.
inline constexpr Caller kWeigh{"weigh", nullptr, {}};

// These tables list the callers that may take a shared step. kWeighRewrite is missing from the
// writers, since weighing only compares, but it is among the copiers because it reads the text
// too.
inline constexpr const Caller* kWriters[] = {&kRewrite, &kWriteBack};
inline constexpr const Caller* kComparers[] = {&kWeighRewrite};
inline constexpr const Caller* kCopiers[] = {&kRewrite, &kWriteBack, &kWeighRewrite};
inline constexpr const Caller* kListNamers[] = {&kWeigh, &kRewrite};

// With a null file, the index picks the name from the caller: kTo gives NewParty.qvx under
// kRewrite and 3rdparty.dat under kWriteBack.
inline constexpr Step kTextWritten{part::kRewrite, "writes", nullptr, kTo, kWriters};
inline constexpr Step kTextRead{part::kRewrite, "reads", nullptr, kFrom, kCopiers};
inline constexpr Step kRewrittenOpened{part::kRewrite, "opens", nullptr, kFrom, kComparers};
inline constexpr Step kRewrittenClosed{part::kRewrite, "closes", nullptr, kFrom, kComparers};
inline constexpr Step kComparedOpened{part::kRewrite, "opens", nullptr, kTo, kComparers};
inline constexpr Step kComparedRead{part::kRewrite, "reads", nullptr, kTo, kComparers};
inline constexpr Step kComparedClosed{part::kRewrite, "closes", nullptr, kTo, kComparers};
// The file is named here and not by the caller, for kWeigh brings no file names that an index
// could pick.
inline constexpr Step kListConfigOpened{part::kRewrite, "opens", file::kConfig, 0, kListNamers};
inline constexpr Step kListConfigRead{part::kRewrite, "reads", file::kConfig, 0, kListNamers};
inline constexpr Step kListConfigClosed{part::kRewrite, "closes", file::kConfig, 0, kListNamers};

// The record converters' shared road, told by the converter that takes it.
inline constexpr int kOld = 0, kTemp = 1, kFinal = 2, kAll = 3;
// The four texts must keep the order of kOld, kTemp, kFinal and kAll, by which the steps below
// pick them.
inline constexpr Caller kPlayerConversion{
    "player.cpp",  // named as its source file, as its locations have always taken it
    "pass 2, the conversion of the player file,",
    {file::kPlayers, "the temporary file NewPlay.Qvx", "the new player file Player.Qvx",
     "the node's player files Players.Qvx, NewPlay.Qvx and Player.Qvx"}};
// The configuration is converted in place, so the old and the final file are both Quorvex.Cfg;
// only the wording "in the 1.0 layout" against "new" tells a reader which stage failed.
inline constexpr Caller kConfigConversion{
    "config.cpp",
    "pass 3, the conversion of the configuration file,",
    {"the node's configuration file Quorvex.Cfg in the 1.0 layout",
     "the temporary file NewCfg.Qvx", "the new configuration file Quorvex.Cfg",
     "the node's configuration file Quorvex.Cfg and its temporary file NewCfg.Qvx"}};
inline constexpr const Caller* kConverters[] = {&kPlayerConversion, &kConfigConversion};

// One check follows the question about all three names, so the text is the joint one at kAll.
inline constexpr Step kRecordsChangeable{nullptr, "asks whether it may change", nullptr, kAll,
                                         kConverters};
// Part and file are both null and come from the converter. Under kPlayerConversion this step tells
// "pass 2, the conversion of the player file, opens the node's player file Players.Qvx".
inline constexpr Step kOldOpened{nullptr, "opens", nullptr, kOld, kConverters};
// Covers the test for a finished file, the test for the end and the block read itself, so a
// failure in any of them is told as reading.
inline constexpr Step kOldRead{nullptr, "reads", nullptr, kOld, kConverters};
// Checked after the last block and before the old file is closed and deleted, while a failure
// still leaves that file standing.
inline constexpr Step kOldSized{nullptr, "asks again the size of", nullptr, kOld, kConverters};
inline constexpr Step kOldClosed{nullptr, "closes", nullptr, kOld, kConverters};
inline constexpr Step kOldDeleted{nullptr, "deletes", nullptr, kOld, kConverters};
inline constexpr Step kTempOpened{nullptr, "opens", nullptr, kTemp, kConverters};
// Taken only after the old file has been opened and the names found changeable, since from here on
// a leftover of the same name is lost.
inline constexpr Step kTempCreated{nullptr, "creates", nullptr, kTemp, kConverters};
inline constexpr Step kTempRead{nullptr, "reads", nullptr, kTemp, kConverters};
inline constexpr Step kTempWritten{nullptr, "writes", nullptr, kTemp, kConverters};
inline constexpr Step kTempSized{nullptr, "asks again the size of", nullptr, kTemp, kConverters};
// Checked twice on the full road: after the temporary file is filled, where it must pass before
// the old file is deleted, and again in CopyBack after it is read.
inline constexpr Step kTempClosed{nullptr, "closes", nullptr, kTemp, kConverters};
// The last step of the road; the final file has been closed by then, so the data no longer depend
// on the temporary one.
inline constexpr Step kTempDeleted{nullptr, "deletes", nullptr, kTemp, kConverters};
inline constexpr Step kFinalCreated{nullptr, "creates", nullptr, kFinal, kConverters};
inline constexpr Step kFinalWritten{nullptr, "writes", nullptr, kFinal, kConverters};
inline constexpr Step kFinalClosed{nullptr, "closes", nullptr, kFinal, kConverters};

// Checked with no caller at hand, so the part is copied from the converter's own entry. The code
// left pending for an undecidable start is what sets it off.
inline constexpr Step kPlayerLeftoverUndecided{kPlayerConversion.part, "cannot tell the stage of",
                                               "a leftover NewPlay.Qvx, and stops"};
inline constexpr Step kConfigLeftoverUndecided{kConfigConversion.part, "cannot tell the stage of",
                                               "a leftover NewCfg.Qvx, and stops"};

// What a leftover is: weighed against the file beside it, or alone.
inline constexpr Step kPrefixOpened{part::kLeftover, "opens", file::kLeftoverAndBeside};
inline constexpr Step kPrefixRead{part::kLeftover, "reads", file::kLeftoverAndBeside};
inline constexpr Step kPrefixClosed{part::kLeftover, "closes", file::kLeftoverAndBeside};
// Says neither NewPlay.Qvx nor NewCfg.Qvx, because LoneLeftoverStart measures whichever it is
// given.
inline constexpr Step kLoneLeftoverOpened{part::kLeftover, "opens", "the leftover temporary file"};
inline constexpr Step kLoneLeftoverRead{part::kLeftover, "reads", "the leftover temporary file"};
inline constexpr Step kLoneLeftoverClosed{part::kLeftover, "closes", "the leftover temporary file"};
// Looked for before the leftover: where Players.Qvx stands, the conversion starts from it and
// kPlayerLeftoverSought is not reached.
inline constexpr Step kPlayersSought{part::kPlayerStart, "looks for", file::kPlayers};
inline constexpr Step kPlayerLeftoverSought{part::kPlayerStart, "looks for", file::kPlayerLeftover};
// The layout steps run only when the size fits both record lengths, as 802641 bytes do (777 x
// 1033); otherwise the size alone decides and the file is not opened.
inline constexpr Step kLayoutOpened{part::kConfigLayout, "opens", "the configuration file"};
inline constexpr Step kLayoutRead{part::kConfigLayout, "reads", "the configuration file"};
inline constexpr Step kLayoutClosed{part::kConfigLayout, "closes", "the configuration file"};
// Looked for before the configuration, the reverse of the player's order: old and new
// configuration share a name, so finding Quorvex.Cfg would not tell how far a run came.
inline constexpr Step kConfigLeftoverSought{part::kConfigStart, "looks for", file::kConfigLeftover};
inline constexpr Step kConfigSought{part::kConfigStart, "looks for", file::kConfig};
inline constexpr Step kRecordLeftoverSought{part::kConfigRecord, "looks for",
                                            file::kConfigLeftover};
inline constexpr Step kRecordConfigSought{part::kConfigRecord, "looks for", file::kConfig};

// Whether a pass visits a node.
inline constexpr Step kTriggerSought{part::kNode, "looks for", "the node's trigger file"};
// Reached only when the trigger file is absent, so that a node whose data stand in the leftover
// alone is still visited.
inline constexpr Step kConfigLeftoverLooked{part::kNode, "looks for", "a leftover NewCfg.Qvx"};
inline constexpr Step kPlayerLeftoverLooked{part::kNode, "looks for", "a leftover NewPlay.Qvx"};

}  // namespace zelq::steps
