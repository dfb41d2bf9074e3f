// A run on the headless presenter scripted from outside the process: the
// environment variable QEL_HEADLESS_SCRIPT names a text file of lines
//   dialog <result> <form name>      answers the next dialog of that form
//   alert <result> <text>            answers the next alert whose text or title holds the text
//   command <delay> <category> <name>  runs the command through the command table
//                                      <delay> milliseconds after the loop's first pass
//   list <delay>                     prints the menu bar's menus and the command
//                                    table's keys on the debug output, one line each:
//                                    "menu <menu>/<item title> = <category>/<name>",
//                                    "key <category>/<name> = <key>"
// Blank lines and lines starting with '#' are skipped; a line that reads as
// none of these is reported on the debug output and skipped. This is how a
// program that is started as it ships, without a display, is driven by a
// test: it answers the questions a user would and quits as a user would.
#pragma once

namespace QEL {

class IHeadlessPresenter;

namespace HeadlessScript {

constexpr const char* kVariable = "QEL_HEADLESS_SCRIPT";

// Adds the script's answers to the presenter; called once, when it is made.
void loadAnswers(IHeadlessPresenter& presenter);
// Starts the timers of the script's commands; called on the first pass of
// the outermost loop while the headless presenter is in force.
void startCommands();

}  // namespace HeadlessScript

}  // namespace QEL
