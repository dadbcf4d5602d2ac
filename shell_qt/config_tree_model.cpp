/*
 * Presents a TConfigTree to Qt views as a one-column tree. Each index stores a raw pointer to its
 * TConfigNode. The invalid index stands for the root, whose children are the tree's top-level
 * nodes, and a parent is found through the node's own Parent link. The model keeps only a
 * reference to the tree, and its indexes point straight at nodes, so they are meaningful only
 * while those nodes exist; BeginReset and Reset bracket any change to them.
 */
#include "shell_qt/config_tree_model.h"

#include <QApplication>
#include <QStyle>

namespace quillon::shell {

TConfigTreeModel::TConfigTreeModel(const TConfigTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {}

const TConfigNode* TConfigTreeModel::Node(const QModelIndex& index) {
  // An invalid index gives nullptr, which ChildrenOf reads as the root.
  return index.isValid() ? static_cast<const TConfigNode*>(index.internalPointer()) : nullptr;
}

const std::vector<std::unique_ptr<TConfigNode>>& TConfigTreeModel::ChildrenOf(
    const QModelIndex& parent) const {
  const TConfigNode* node = Node(parent);
  return node != nullptr ? node->Children() : tree_.TopLevel();
}

QModelIndex TConfigTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const auto& children = ChildrenOf(parent);
  // Any column but 0, or a row outside the children, gives an invalid index: for a parent with 3
  // children, rows 0 to 2 are valid and row 3 is not.
  if (column != 0 || row < 0 || row >= static_cast<int>(children.size())) return {};
  return createIndex(row, 0, const_cast<TConfigNode*>(children[static_cast<size_t>(row)].get()));
}

QModelIndex TConfigTreeModel::parent(const QModelIndex& child) const {
  const TConfigNode* node = Node(child);
  // A node without a Parent is top-level, so its parent is the invalid root index.
  if (node == nullptr || node->Parent() == nullptr) return {};
  return IndexOf(node->Parent());
}

QModelIndex TConfigTreeModel::IndexOf(const TConfigNode* node) const {
  if (node == nullptr) return {};
  int row = node->Row();
  // When the node reports a negative row, its position is searched for in the top-level list; if
  // it is not found there either, the index is invalid.
  for (size_t i = 0; row < 0 && i < tree_.TopLevel().size(); ++i) {
    if (tree_.TopLevel()[i].get() == node) row = static_cast<int>(i);
  }
  return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<TConfigNode*>(node));
}

int TConfigTreeModel::rowCount(const QModelIndex& parent) const {
  // Following the item-model convention, only column-0 items have children.
  if (parent.column() > 0) return 0;
  return static_cast<int>(ChildrenOf(parent).size());
}

int TConfigTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

QVariant TConfigTreeModel::data(const QModelIndex& index, int role) const {
  const TConfigNode* node = Node(index);
  if (node == nullptr) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return QString::fromStdString(node->Caption());
  // Domain nodes carry the one image of the tree.
  if (role == Qt::DecorationRole && !node->DomainName().empty())
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
  return {};
}

}  // namespace quillon::shell
