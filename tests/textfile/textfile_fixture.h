// Test support for the text file layer: fixture files in a fresh directory,
// opened and prepared with a column layout.
#pragma once

#include "../kernel/tempdir.h"
#include "textfile.h"

#include <memory>
#include <string>
#include <vector>

class TextFileTest : public TempDir {
  protected:
    // A TextFile on name in the test directory, not opened.
    std::unique_ptr<TextFile> Make(const std::string& name, int blockSize = 20480) {
        return std::make_unique<TextFile>(
            PlatformDir().c_str(), std::u16string(name.begin(), name.end()).c_str(), blockSize);
    }

    // Writes bytes into name, opens it and defines the columns.
    std::unique_ptr<TextFile> Prepared(const std::string& name, const std::string& bytes,
                                       const std::vector<int>& widths, int blockSize = 20480) {
        Put(name, bytes);
        auto file = Make(name, blockSize);
        int error = -1;
        EXPECT_EQ(OpenExisting(file.get(), &error, false), 1);
        EXPECT_EQ(error, 0);
        PrepareColumns(file.get());
        for (size_t i = 0; i < widths.size(); i++) {
            DefineColumn(file.get(), static_cast<int>(i), 'C', widths[i], 0);
        }
        widths_ = widths;
        return file;
    }

    size_t RecordSize() const {
        size_t size = 0;
        for (int w : widths_) size += static_cast<size_t>(w) + 1;
        return size;
    }

    // The fields of a record, trailing blanks kept.
    std::vector<std::string> Fields(const std::vector<char>& record) const {
        std::vector<std::string> fields;
        size_t at = 0;
        for (int w : widths_) {
            fields.emplace_back(record.data() + at, static_cast<size_t>(w));
            EXPECT_EQ(record[at + static_cast<size_t>(w)], 0);
            at += static_cast<size_t>(w) + 1;
        }
        return fields;
    }

    // Every row that FirstRow / NextRow hand out, each as its fields.
    std::vector<std::vector<std::string>> AllRows(TextFile* file) {
        std::vector<std::vector<std::string>> rows;
        std::vector<char> record(RecordSize() + 1, 'x');
        for (int r = FirstRow(file, record.data()); r == 1; r = NextRow(file, record.data())) {
            rows.push_back(Fields(record));
        }
        return rows;
    }

    // A record built from field texts (each fitted to its width).
    std::vector<char> Record(const std::vector<std::string>& texts) const {
        std::vector<char> record(RecordSize(), ' ');
        size_t at = 0;
        for (size_t i = 0; i < widths_.size(); i++) {
            std::string text = i < texts.size() ? texts[i] : "";
            text.resize(static_cast<size_t>(widths_[i]), ' ');
            std::copy(text.begin(), text.end(), record.begin() + static_cast<long>(at));
            record[at + static_cast<size_t>(widths_[i])] = 0;
            at += static_cast<size_t>(widths_[i]) + 1;
        }
        return record;
    }

    std::vector<int> widths_;
};
