/*
 * Collects what Qt's model tester logs about a model, through a message handler installed while a
 * ModelChecker lives. The list is static and emptied by each constructor, so checkers must not
 * overlap.
 */
#include "model_test_support.h"

#include <cstring>

QStringList ModelChecker::s_failures;

ModelChecker::ModelChecker(QAbstractItemModel* model)
{
    s_failures.clear();
    m_previous = qInstallMessageHandler(handler);
    m_tester = std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Warning);
}

ModelChecker::~ModelChecker()
{
    // The tester goes first, while the handler can still catch its messages.
    m_tester.reset();
    qInstallMessageHandler(m_previous);
}

void ModelChecker::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && context.category && std::strcmp(context.category, "qt.modeltest") == 0) {
        s_failures.append(message);
    }
}
