// The four scan modes as radio cards: icon, label and what the mode reads.
import { Layers, Microscope, UserSearch, Zap, type LucideIcon } from "lucide-react";
import { useId } from "react";
import { joinClasses } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import type { ScanMode } from "../../ipc/types";
import { SCAN_MODES } from "./selection";

const MODE_ICONS: Record<ScanMode, LucideIcon> = {
  quick: Zap,
  full: Layers,
  deep: Microscope,
  privacy: UserSearch,
};

export interface ScanModePickerProps {
  value: ScanMode;
  onChange: (mode: ScanMode) => void;
  disabled?: boolean;
  /** 4: two columns on small screens, four on extra-wide ones; 2: always two. */
  columns?: 4 | 2;
}

export function ScanModePicker({
  value,
  onChange,
  disabled = false,
  columns = 4,
}: ScanModePickerProps) {
  const t = useTranslate();
  const group = useId();
  return (
    <fieldset disabled={disabled} className="min-w-0 disabled:opacity-50">
      <legend className="sr-only">{t("sources.scan.modeLabel")}</legend>
      <div className={joinClasses("grid grid-cols-2 gap-2", columns === 4 && "2xl:grid-cols-4")}>
        {SCAN_MODES.map((mode) => {
          const Icon = MODE_ICONS[mode];
          const checked = mode === value;
          return (
            <label
              key={mode}
              className={joinClasses(
                "flex cursor-pointer flex-col gap-1 rounded-xl border p-3 transition-colors",
                "has-[:focus-visible]:ring-2 has-[:focus-visible]:ring-accent",
                checked
                  ? "border-accent bg-accent-soft"
                  : "border-line bg-surface-2 hover:border-line-strong",
              )}
            >
              <input
                type="radio"
                name={group}
                value={mode}
                checked={checked}
                onChange={() => {
                  onChange(mode);
                }}
                className="sr-only"
              />
              <span className="flex items-center gap-2 text-sm font-semibold text-fg">
                <Icon
                  size={16}
                  aria-hidden="true"
                  className={checked ? "text-accent" : "text-fg-muted"}
                />
                {t(`mode.${mode}`)}
              </span>
              <span className="text-xs leading-snug text-fg-muted">
                {t(`sources.mode.${mode}`)}
              </span>
            </label>
          );
        })}
      </div>
    </fieldset>
  );
}
