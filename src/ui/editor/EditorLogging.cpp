/*
 * Defines the editor's logging categories, with debug and info messages off by default.
 */
#include "ui/editor/EditorLogging.h"

Q_LOGGING_CATEGORY(lcCodeView, "tavo.editor.CodeView", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCodeStorageDelegate, "tavo.editor.CodeStorageDelegate", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCodeActions, "tavo.editor.CodeActions", QtWarningMsg)
