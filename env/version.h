// The version the program's messages show ("1.02"): the first two parts of the project
// version in CMakeLists.txt, handed in by the build, so the two cannot disagree.
#pragma once

#ifndef QUARVO_VERSION
#error "QUARVO_VERSION is set by CMakeLists.txt"
#endif
