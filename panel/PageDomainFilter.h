// PageDomainFilter: the "Domain Filter" page of the main window. It edits the Domain list
// of the run's configuration: the web-site domains the filter works for. Each domain is
// stored as typed, as both key and value of its entry; row i of the list shows value i.
// DialogDomain adds or edits one domain through AddDomain and UpdateDomain.
//
// Owned by PageMain; GUI thread only.
#pragma once

#include <string>

#include "panel/PanelContext.h"
#include "panel/PanelPage.h"

class QPushButton;

namespace quovara {

class ReportList;

class PageDomainFilter : public PanelPage {
  Q_OBJECT

 public:
  explicit PageDomainFilter(PanelContext& context, QWidget* parent = nullptr);

  QString Caption() const override { return QStringLiteral("Domain Filter"); }
  // Fills the list from the configuration.
  void Initialise() override;

  // The configuration and prompts the page and its dialog work with.
  PanelContext& context() { return context_; }

  // Appends `domain` to the Domain list, refills the rows, sets `modified`.
  void AddDomain(const std::string& domain);
  // Replaces entry `index` of the Domain list with `domain`, refills, sets `modified`.
  void UpdateDomain(const std::string& domain, int index);
  // Deletes every row and shows the Domain list again.
  void ReloadDomainList();

  // The buttons' handlers: Add (1032), Edit (1033), Remove (1034), Clear All (1035).
  void OnClickedAdd();
  void OnClickedEdit();
  void OnClickedRemove();
  void OnClickedClearAll();

 private:
  PanelContext& context_;
  ReportList* list_;
};

}  // namespace quovara
