#pragma once
class QStandardItemModel;

// The read-only reference tree of ready-made call texts: 11 group rows, each holding its entry rows. The caller
// owns the model.
QStandardItemModel* buildFunctionReferenceModel();
