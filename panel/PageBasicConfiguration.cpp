#include "panel/PageBasicConfiguration.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

namespace quovara {

namespace {

constexpr const char* kInstallFailed =
    "Failed to Install Quovara to Web server.\nPlease check you configuration.";
constexpr const char* kUninstallFailed =
    "Failed to UnInstall Quovara to Web server.\nPlease check you configuration.";
constexpr const char* kWebServerError = "Error int Web Server";
constexpr const char* kRestartQuestion =
    "IIS requires restart to make the new configurations take effect.\n"
    "Do you want to restart your IIS now?";
constexpr const char* kRestartCaption = "Restart IIS";
constexpr const char* kRestarted = "Web server has been restarted.";
constexpr const char* kRestartFailed = "Failed to restart Web server.\nPlease restart manually.";
constexpr const char* kStatusCaption = "Web Server Status";

}  // namespace

PageBasicConfiguration::PageBasicConfiguration(PanelContext& context, QWidget* parent)
    : PanelPage(parent), context_(context) {
  auto* setup = new QGroupBox(QStringLiteral("Internet Information Services (IIS) Setup"), this);
  auto* explanation = new QLabel(
      QStringLiteral("Configure Internet Information Services (IIS) to use Quovara ISAPI filter. "
                     "IIS restart is required before changes take effect."),
      setup);
  explanation->setWordWrap(true);
  serverVariablesBox_ =
      Named(new QCheckBox(QStringLiteral("Enable Server Variables"), setup), 1070);
  x64Box_ = Named(new QCheckBox(QStringLiteral("Use X64 IIS"), setup), 1078);
  versionList_ = Named(new QComboBox(setup), 1081);
  versionList_->setEditable(false);
  addButton_ = Named(new QPushButton(QStringLiteral("&Add to Web server"), setup), 1003);
  removeButton_ = Named(new QPushButton(QStringLiteral("R&emove from Web server"), setup), 1001);

  auto* choice = new QHBoxLayout;
  choice->addWidget(versionList_, 1);
  choice->addWidget(x64Box_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(removeButton_);
  buttons->addStretch(1);
  auto* setupLayout = new QVBoxLayout(setup);
  setupLayout->addWidget(explanation);
  setupLayout->addWidget(serverVariablesBox_);
  setupLayout->addLayout(choice);
  setupLayout->addLayout(buttons);

  auto* priority = Named(new QGroupBox(QStringLiteral("Priority"), this), 1064);
  lowButton_ = Named(new QRadioButton(QStringLiteral("Low"), priority), 1060);
  mediumButton_ = Named(new QRadioButton(QStringLiteral("Medium"), priority), 1065);
  highButton_ = Named(new QRadioButton(QStringLiteral("High"), priority), 1062);
  auto* group = new QButtonGroup(priority);
  group->addButton(lowButton_);
  group->addButton(mediumButton_);
  group->addButton(highButton_);
  auto* priorityLayout = new QHBoxLayout(priority);
  priorityLayout->addWidget(lowButton_);
  priorityLayout->addWidget(mediumButton_);
  priorityLayout->addWidget(highButton_);
  priorityLayout->addStretch(1);

  auto* page = new QVBoxLayout(this);
  page->addWidget(setup);
  page->addWidget(priority);
  page->addStretch(1);

  connect(serverVariablesBox_, &QCheckBox::clicked, this,
          &PageBasicConfiguration::OnClickedEnableServerVariables);
  connect(lowButton_, &QRadioButton::clicked, this, &PageBasicConfiguration::OnClickedLow);
  connect(mediumButton_, &QRadioButton::clicked, this, &PageBasicConfiguration::OnClickedMedium);
  connect(highButton_, &QRadioButton::clicked, this, &PageBasicConfiguration::OnClickedHigh);
  // activated, not currentIndexChanged: only the administrator's choice counts, not the
  // selections the initialisation makes.
  connect(versionList_, &QComboBox::activated, this,
          &PageBasicConfiguration::OnSelChangeIISVersion);
  connect(addButton_, &QPushButton::clicked, this, &PageBasicConfiguration::OnClickedAdd);
  connect(removeButton_, &QPushButton::clicked, this, &PageBasicConfiguration::OnClickedRemove);
}

void PageBasicConfiguration::Initialise() {
  x64Box_->setVisible(context_.isWow64 == 1);
  Reload();

  std::unique_ptr<IISEditor> editor = context_.system.NewEditor(context_.prompts, context_.isWow64);
  if (editor->IsIIS6Available()) {
    AddAndSelectVersion(QString::fromLatin1(kIIS6));
    RefreshLayout(*editor, false);
  }
  if (editor->IsIIS7Available()) {
    AddAndSelectVersion(QString::fromLatin1(kIIS7));
    RefreshLayout(*editor, true);
  }
}

void PageBasicConfiguration::Reload() {
  serverVariables_ = context_.config.isServerVar == "1" ? 1 : 0;
  const std::string& priority = context_.config.priority;
  QRadioButton* checked = priority == "Medium" ? mediumButton_
                          : priority == "High" ? highButton_
                                               : lowButton_;
  checked->setChecked(true);
  UpdateControls();
}

void PageBasicConfiguration::OnClickedEnableServerVariables() {
  serverVariables_ = serverVariables_ == 1 ? 0 : 1;
  context_.config.isServerVar = serverVariables_ == 1 ? "1" : "0";
  context_.config.modified = true;
  UpdateControls();
}

void PageBasicConfiguration::OnClickedLow() { SetPriority("Low"); }
void PageBasicConfiguration::OnClickedMedium() { SetPriority("Medium"); }
void PageBasicConfiguration::OnClickedHigh() { SetPriority("High"); }

void PageBasicConfiguration::SetPriority(const char* value) {
  context_.config.priority = value;
  context_.config.modified = true;
  UpdateControls();
}

void PageBasicConfiguration::OnSelChangeIISVersion() {
  const QString selected = versionList_->currentText();
  const bool iis6 = selected == QLatin1String(kIIS6);
  if (!iis6 && selected != QLatin1String(kIIS7)) return;
  std::unique_ptr<IISEditor> editor = context_.system.NewEditor(context_.prompts, context_.isWow64);
  RefreshLayout(*editor, !iis6);
}

void PageBasicConfiguration::OnClickedAdd() {
  if (!ChangeRegistration(true)) return;
  // Only a failed restart leaves the way open to register again.
  if (OfferRestart() < 0) {
    ShowUnregisteredLayout();
  } else {
    removeButton_->setEnabled(true);
  }
}

void PageBasicConfiguration::OnClickedRemove() {
  if (!ChangeRegistration(false)) return;
  switch (OfferRestart()) {
    case 0:
      ShowUnregisteredLayout();
      break;
    case 1:
      ShowUnregisteredLayout();
      x64Box_->setChecked(true);
      break;
    default:
      // Only a failed restart leaves the way open to remove again.
      removeButton_->setEnabled(true);
      break;
  }
}

bool PageBasicConfiguration::ChangeRegistration(bool install) {
  const bool iis7 = ChosenIIS7();
  const bool x64 = ChosenX64();
  // With no flavour detected there is nothing to register with: the attempt fails as a
  // change that the web server refuses, without asking an IIS that is not there.
  bool changed = false;
  if (HasFlavour()) {
    std::unique_ptr<IISEditor> editor =
        context_.system.NewEditor(context_.prompts, context_.isWow64);
    changed = (install ? editor->Install(iis7, x64) : editor->Uninstall(iis7, x64)).ok();
  }
  if (!changed) {
    context_.prompts.Show(install ? kInstallFailed : kUninstallFailed, kWebServerError);
    return false;
  }
  removeButton_->setEnabled(false);
  addButton_->setEnabled(false);
  versionList_->setEnabled(false);
  x64Box_->setEnabled(false);
  return true;
}

bool PageBasicConfiguration::ChosenIIS7() const {
  return versionList_->currentText() == QLatin1String(kIIS7);
}

bool PageBasicConfiguration::ChosenX64() const {
  return !x64Box_->isHidden() && x64Box_->isChecked();
}

bool PageBasicConfiguration::HasFlavour() const { return versionList_->currentIndex() >= 0; }

void PageBasicConfiguration::RefreshLayout(IISEditor& editor, bool iis7) {
  if (editor.IsInstalled(iis7, false)) {
    ShowRegisteredLayout();
    x64Box_->setChecked(false);
  } else if (context_.isWow64 != 1) {
    ShowUnregisteredLayout();
    x64Box_->setChecked(false);
  } else if (editor.IsInstalled(iis7, true)) {
    ShowRegisteredLayout();
    x64Box_->setChecked(true);
  } else {
    // On 64-bit Windows the 64-bit build is proposed.
    ShowUnregisteredLayout();
    x64Box_->setChecked(true);
  }
}

void PageBasicConfiguration::ShowRegisteredLayout() {
  addButton_->setEnabled(false);
  versionList_->setEnabled(false);
  x64Box_->setEnabled(false);
  removeButton_->setEnabled(true);
}

void PageBasicConfiguration::ShowUnregisteredLayout() {
  addButton_->setEnabled(true);
  versionList_->setEnabled(true);
  x64Box_->setEnabled(true);
  removeButton_->setEnabled(false);
}

void PageBasicConfiguration::AddAndSelectVersion(const QString& text) {
  // A sorted list, ordered as the system's sorted lists are: without regard to case.
  int at = 0;
  while (at < versionList_->count() &&
         versionList_->itemText(at).compare(text, Qt::CaseInsensitive) <= 0) {
    ++at;
  }
  versionList_->insertItem(at, text);
  versionList_->setCurrentIndex(at);
}

int PageBasicConfiguration::OfferRestart() {
  if (context_.prompts.Show(kRestartQuestion, kRestartCaption, MessageSink::Buttons::kYesNo) !=
      MessageSink::Answer::kYes) {
    return 0;
  }
  if (context_.system.RestartWebServer()) {
    context_.prompts.Show(kRestarted, kStatusCaption);
    return 1;
  }
  context_.prompts.Show(kRestartFailed, kStatusCaption);
  return -1;
}

void PageBasicConfiguration::UpdateControls() {
  serverVariablesBox_->setChecked(serverVariables_ == 1);
}

}  // namespace quovara
