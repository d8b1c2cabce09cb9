// The one version of the programs: the version resources and the about
// boxes both take it from here. Plain defines, as the resource compiler
// reads this file too.
#pragma once

#define TAVRIX_VERSION_MAJOR 3
#define TAVRIX_VERSION_MINOR 0
#define TAVRIX_VERSION_REVISION 0
#define TAVRIX_VERSION_BUILD 0

#define TAVRIX_STRINGIZE_(x) #x
#define TAVRIX_STRINGIZE(x) TAVRIX_STRINGIZE_(x)
#define TAVRIX_VERSION_TEXT                                                                       \
    TAVRIX_STRINGIZE(TAVRIX_VERSION_MAJOR) "." TAVRIX_STRINGIZE(TAVRIX_VERSION_MINOR) "."        \
        TAVRIX_STRINGIZE(TAVRIX_VERSION_REVISION) "." TAVRIX_STRINGIZE(TAVRIX_VERSION_BUILD)
