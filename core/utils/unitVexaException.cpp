// The system's base exception and the exception sink.
#include "core/utils/unitVexaException.h"

namespace vexa {

namespace {
TCatchersMit catchersMitInstance;
}

TCatchersMit* CatchersMit = &catchersMitInstance;

void TCatchersMit::gotException(void*, const std::exception&) {}
void TCatchersMit::gotExceptionNoDlg(void*, const std::exception&) {}
void GotException(void*, const std::exception&) {}
void GotExceptionNoDlg(void*, const std::exception&) {}

} // namespace vexa
