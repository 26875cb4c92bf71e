// The key list views' columns, filling and row reading.
#include "dialogs/key_list.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <cstring>
#include <vector>

#include "dialogs/strings.h"
#include "zelkor/zelkor_owners.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_query.h"

namespace zk::dialogs {
namespace {

// The longest fingerprint column text read back, with the terminator.
constexpr size_t kColumnLimit = 1024;

// What a screen reader says of the own key's row: the words for the "*"
// in front of its fingerprint, which alone says nothing.
void explain_own_key_mark(QTreeWidgetItem *item) {
  auto with = [](unsigned id, const QString &value) {
    QString words = ui::from_engine(strings::text(id));
    return words.replace(QStringLiteral("%s"), value);
  };
  const QString grouped = item->text(1).mid(1).trimmed();
  item->setData(0, Qt::AccessibleTextRole, with(strings::kOwnKeyRowName, item->text(0)));
  item->setData(1, Qt::AccessibleTextRole, with(strings::kOwnKeyFingerprintName, grouped));
  const QString mark = ui::from_engine(strings::text(strings::kOwnKeyMarkDescription));
  item->setData(0, Qt::AccessibleDescriptionRole, mark);
  item->setData(1, Qt::AccessibleDescriptionRole, mark);
}

}  // namespace

std::string key_use_word(zk::query::KeyUse use) {
  using zk::query::KeyUse;
  switch (use) {
    case KeyUse::usable: return strings::text(strings::kKeyUsable);
    case KeyUse::revoked: return strings::text(strings::kKeyRevoked);
    case KeyUse::expired: return strings::text(strings::kKeyExpired);
    case KeyUse::disabled: return strings::text(strings::kKeyDisabled);
    case KeyUse::no_encryption: return strings::text(strings::kKeyNoEncryption);
  }
  return {};
}

void setup_key_columns(QTreeWidget *list, int name_width, int fingerprint_width, int use_width) {
  QStringList labels{QStringLiteral("Name"), QStringLiteral("Fingerprint")};
  if (use_width > 0) labels << ui::from_engine(strings::text(strings::kKeyUseColumn));
  list->setAccessibleName(ui::from_engine(strings::text(strings::kKeyListName)));
  list->setColumnCount(static_cast<int>(labels.size()));
  list->setHeaderLabels(labels);
  list->header()->setStretchLastSection(false);
  list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->setColumnWidth(0, name_width);
  list->setColumnWidth(1, fingerprint_width);
  if (use_width > 0) {
    list->setColumnWidth(2, use_width);
    // Shown between the name and the long fingerprint, so that it is seen
    // without scrolling; the columns keep their numbers.
    list->header()->moveSection(2, 1);
  }
}

HRESULT fill_key_list(QTreeWidget *list, zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                      int no_default_keyring) {
  list->clear();
  stringlist *raw = nullptr;
  HRESULT hr = stringlist_create(&raw);
  StringListPtr keys(raw);
  if (hr != 0) return hr;
  HRESULT listed = zelkor_listkeys(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring,
                                   no_default_keyring, 0, keys.get());
  // The use of each key, from a second listing of the same keyrings; a
  // failure there leaves the column empty and the order as listed.
  const bool with_use = list->columnCount() >= 3;
  std::vector<zk::query::KeyState> states;
  if (with_use && zk::query::key_states(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring,
                                        no_default_keyring, states) != 0)
    states.clear();
  const char *my_fpr = zelkorw_getMyFpr(h);
  // All rows are made first and handed to the view in one call: a view
  // that takes thousands of rows one by one re-sorts and re-lays out
  // each time.
  QList<QTreeWidgetItem *> rows, unusable;
  rows.reserve(stringlist_get_len(keys.get()));
  std::string display;
  for (stringlist_node *n = stringlist_get_head(keys.get()); n; n = stringlist_get_next(n)) {
    const char *entry = stringlist_get_string(n);
    const char *colon = std::strchr(entry, ':');
    std::string fpr = colon ? std::string(entry, static_cast<size_t>(colon - entry)) : std::string(entry);
    const char *uid = colon ? colon + 1 : "";
    display.assign((fpr.size() + 3) / 4 * 5 + 2, '\0');
    if ((hr = format_fpr_for_list(display.data(), static_cast<int32_t>(display.size()), fpr.c_str(), my_fpr)) !=
        0) {
      listed = hr;
      break;
    }
    display.resize(std::strlen(display.c_str()));
    auto *item = new QTreeWidgetItem;
    // Plain item texts: a user ID is shown as it stands, never as markup.
    item->setText(0, ui::from_engine(uid));
    item->setText(1, ui::from_engine(display));
    if (display.rfind('*', 0) == 0) explain_own_key_mark(item);
    const zk::query::KeyState *state = with_use ? zk::query::find_state(states, fpr) : nullptr;
    if (state) item->setText(2, ui::from_engine(key_use_word(state->use)));
    if (state && state->use != zk::query::KeyUse::usable) unusable.push_back(item);
    else rows.push_back(item);
  }
  rows.append(unusable);
  list->addTopLevelItems(rows);
  return listed;
}

std::string row_user_id(const QTreeWidgetItem *item) { return ui::to_engine(item->text(0)); }

HRESULT row_fingerprint(const QTreeWidgetItem *item, std::string &fpr) {
  std::string display = ui::to_engine(item->text(1));
  if (display.size() >= kColumnLimit) display.resize(kColumnLimit - 1);
  fpr.assign(display.size() + 1, '\0');
  HRESULT hr = parse_fpr_from_list(fpr.data(), static_cast<int32_t>(fpr.size()), display.c_str());
  fpr.resize(hr == 0 ? std::strlen(fpr.c_str()) : 0);
  return hr;
}

}  // namespace zk::dialogs
