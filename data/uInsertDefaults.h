#pragma once
// Insert defaults of a client dataset from the data module: automatic numbers and field default
// values. They live beside the dataset so that the data module needs no dataset.
class QString;
class TClientDataSet;
class TdmMain;

// Writes the next number into the configured column of a dataset that is inserting, when the
// table numbers new records automatically.
void AssignAutoNoFieldValue(TdmMain& dm, const QString& table, TClientDataSet& ds);
// Gives every field with a default expression its value: "TODAY", "NOW", "USER" or a constant.
void SetTableDefaultForInsert(TdmMain& dm, TClientDataSet& ds);
// Copies DEFAULTVAL and FORMATSTR of the field metadata into the dataset's fields.
void PopulateCDSFieldsSettings(TdmMain& dm, TClientDataSet& ds, const QString& table, bool includeUdf);
