// SPDX-License-Identifier: MIT
#include "options/SearchOptions.h"

namespace fendrake {

SearchOptions::SearchOptions()
{
    Reset();
}

void SearchOptions::Reset()
{
    // The file-name history and both after-search folders are the user's working context,
    // not criteria of one search, so a new search keeps them.
    FileName.clear();
    ContainingText = false;
    ContainingStrings.clear();
    ComputersSearch = true;
    ComputersList.clear();
    IpRanges.clear();
    AdvancedOptions = false;
    SearchFlags = fendrake::SearchFlags{};
    Attributes = false;
    AttributeFlags = fendrake::AttributeFlags{};
    SearchDate = false;
    DateCriterion = fendrake::DateCriterion{};
    Type = false;
    FileType.clear();
    SearchSize = false;
    SizeCriterion = fendrake::SizeCriterion{};
    AfterSearchResults = false;
    AfterSearchFormat = 0;
    AfterSearchAction = 0;
}

}  // namespace fendrake
