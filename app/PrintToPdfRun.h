// A scripted run of the whole program for checks under a real X server: with the environment
// variable PLAKORA_PRINT_TO_PDF naming a file, the started program does what a user does to
// print the card on its sheet (closes the start dialog, opens the print preview through its
// action, presses "Print" and confirms the print dialog), with the job going to that PDF file
// instead of a printer, at the resolution the print dialog gives a PDF file; then it closes
// the preview and ends. It adds no printing of its own. Such a run is a program of its own: it
// never hands its card to a Plakora that runs already.
#pragma once

#include <QString>

namespace plakora {

class TfrmMain;

// The PDF file the environment asks for, or an empty name for an ordinary run.
QString PrintToPdfFile();

// Makes ready for the run before anything can show a box: from now on a message box is not
// shown (it would wait for a user) but its text goes to stderr and the run fails; a run that
// does not end within TimeoutMs (a dialog nobody answers) ends the process with code 124.
void BeginPrintToPdfRun(const QString& PdfFile, int TimeoutMs = 120000);

// Starts the run on the shown main window once the event loop runs. The program then ends with
// exit code 0 when the PDF was written without an error message (and says on stdout "printed
// N sheet(s) of W x H mm", the sheets the preview laid out), 1 otherwise. A message that came
// before the print (a card that does not open) ends the program with 1 at once, nothing
// printed.
void StartPrintToPdfRun(TfrmMain& Main);

} // namespace plakora
