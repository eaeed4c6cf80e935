// The saved-views panel: the stored views (apply or delete) and a form that saves the current one.
import { Bookmark, Trash2 } from "lucide-react";
import { Button, IconButton, visibleText } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { VIEW_NAME_MAX, type SavedView } from "../views";
import { Popover } from "./Popover";

export interface SavedViewsProps {
  views: readonly SavedView[];
  onApply: (view: SavedView) => void;
  onDelete: (id: string) => void;
  /** The text of the name box. */
  name: string;
  onName: (name: string) => void;
  /** Saves the current filters and grouping under the name in the box. */
  onSave: () => void;
}

export function SavedViews({ views, onApply, onDelete, name, onName, onSave }: SavedViewsProps) {
  const t = useTranslate();
  return (
    <Popover
      label={t("findings.views.button")}
      badge={views.length}
      width={320}
      align="right"
      icon={<Bookmark size={13} aria-hidden="true" />}
    >
      {(close) => (
        <div className="flex flex-col gap-3">
          <p className="text-xs text-fg-muted">{t("findings.views.hint")}</p>
          {views.length === 0 ? (
            <p className="text-sm text-fg-subtle">{t("findings.views.empty")}</p>
          ) : (
            <ul className="flex max-h-64 flex-col gap-0.5 overflow-y-auto">
              {views.map((v) => (
                <li key={v.id} className="flex items-center gap-1">
                  <button
                    type="button"
                    onClick={() => {
                      onApply(v);
                      close();
                    }}
                    className="flex min-w-0 flex-1 items-baseline justify-between gap-2 rounded-md px-2 py-1.5 text-left hover:bg-surface-2"
                  >
                    <span className="truncate text-sm text-fg">{visibleText(v.name)}</span>
                    <span className="shrink-0 text-[11px] text-fg-subtle">
                      {t(v.mode === "all" ? "findings.mode.all" : "findings.mode.unique")}
                    </span>
                  </button>
                  <IconButton
                    icon={Trash2}
                    label={t("findings.views.delete", { name: visibleText(v.name) })}
                    onClick={() => {
                      onDelete(v.id);
                    }}
                  />
                </li>
              ))}
            </ul>
          )}
          <NameForm name={name} onName={onName} onSave={onSave} />
        </div>
      )}
    </Popover>
  );
}

interface NameFormProps {
  name: string;
  onName: (name: string) => void;
  onSave: () => void;
}

function NameForm({ name, onName, onSave }: NameFormProps) {
  const t = useTranslate();
  const blank = name.trim() === "";
  return (
    <form
      className="flex items-center gap-2 border-t border-line pt-3"
      onSubmit={(e) => {
        e.preventDefault();
        if (blank) return;
        onSave();
      }}
    >
      <input
        value={name}
        maxLength={VIEW_NAME_MAX}
        onChange={(e) => {
          onName(e.target.value);
        }}
        placeholder={t("findings.views.namePlaceholder")}
        aria-label={t("findings.views.namePlaceholder")}
        className="h-8 min-w-0 flex-1 rounded-lg border border-line bg-surface-2 px-2.5 text-sm text-fg outline-none placeholder:text-fg-subtle focus:border-accent"
      />
      <Button type="submit" size="sm" variant="subtle" disabled={blank}>
        {t("findings.views.save")}
      </Button>
    </form>
  );
}
