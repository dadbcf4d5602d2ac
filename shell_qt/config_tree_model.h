#pragma once
// The configuration tree as an item model for a tree view: one column, the node captions, each
// index pointing at its TConfigNode.

#include <QAbstractItemModel>

#include "shell/config_tree.h"

namespace quillon::shell {

class TConfigTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TConfigTreeModel(const TConfigTree& tree, QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  static const TConfigNode* Node(const QModelIndex& index);
  QModelIndex IndexOf(const TConfigNode* node) const;
  // Around a change of the tree's nodes.
  void BeginReset() { beginResetModel(); }
  void Reset() { endResetModel(); }

 private:
  const std::vector<std::unique_ptr<TConfigNode>>& ChildrenOf(const QModelIndex& parent) const;
  const TConfigTree& tree_;
};

}  // namespace quillon::shell
