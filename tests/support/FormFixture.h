#pragma once
// A main window built in-process, with its messages and error boxes captured.

#include "app/Unit1.h"
#include "platform/MessageBox.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of Size bytes (or with Content) under the temporary folder.
    QString MakeFile(const QString& relative, const QByteArray& content = "x");
    QString Tmp(const QString& relative = {}) const;

    // Runs the first idle event with Argument, as a start with that argument would.
    void StartWith(const QString& argument);

    std::unique_ptr<quillet::TQuilletMainForm> form;
    QList<quillet::ShownMessage> messages;
    QStringList errors;
    QTemporaryDir tmp;
};

// True when the quarter card of Slot is the information card of File.
::testing::AssertionResult ShowsQuarterCard(const quillet::TQuilletMainForm& form, int slot,
                                            const QString& fileName);
