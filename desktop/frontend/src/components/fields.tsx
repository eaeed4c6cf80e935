// Form controls: text and select fields, switch, check box, segmented control, status picker.
// Every drop-down is the list select of Select.tsx.
import type { LucideIcon } from "lucide-react";
import { useId, type ComponentPropsWithRef, type ReactNode } from "react";
import { useTranslate } from "../i18n/hooks";
import { STATUS_ORDER, type Status } from "./constants";
import { joinClasses } from "./joinClasses";
import { Select } from "./Select";

const LABEL = "mb-1.5 block text-xs font-medium text-fg-muted";
const INPUT =
  "w-full rounded-lg border border-line bg-surface-2 text-sm text-fg outline-none transition-colors placeholder:text-fg-subtle focus:border-accent disabled:opacity-50";

export interface TextFieldProps extends Omit<ComponentPropsWithRef<"input">, "id"> {
  label: ReactNode;
}

/** A label above a text input, joined by a generated id. */
export function TextField({ label, className, type = "text", ...rest }: TextFieldProps) {
  const id = useId();
  return (
    <div className={className}>
      <label htmlFor={id} className={LABEL}>
        {label}
      </label>
      <input id={id} type={type} className={joinClasses(INPUT, "h-9 px-3")} {...rest} />
    </div>
  );
}

export interface SelectOption<V extends string = string> {
  value: V;
  label: string;
}

export interface SelectFieldProps<V extends string = string> {
  label: ReactNode;
  value: V;
  onChange: (value: V) => void;
  options: readonly SelectOption<V>[];
  disabled?: boolean;
  className?: string;
}

/** A label above a list select (Select.tsx), joined by a generated id. */
export function SelectField<V extends string = string>({
  label,
  value,
  onChange,
  options,
  disabled,
  className,
}: SelectFieldProps<V>) {
  const id = useId();
  return (
    <div className={className}>
      <label id={`${id}-label`} htmlFor={id} className={LABEL}>
        {label}
      </label>
      <Select<V>
        id={id}
        labelledBy={`${id}-label`}
        value={value}
        onChange={onChange}
        options={options}
        disabled={disabled}
        className="w-full"
      />
    </div>
  );
}

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  description?: ReactNode;
  disabled?: boolean;
}

/** A labelled on/off switch; a click anywhere on its row toggles it. */
export function Switch({ checked, onChange, label, description, disabled = false }: SwitchProps) {
  const descriptionId = useId();
  return (
    <label
      className={joinClasses(
        "flex items-center justify-between gap-4 py-1",
        disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer",
      )}
    >
      <span className="min-w-0">
        <span className="block text-sm text-fg">{label}</span>
        {description !== undefined && (
          <span id={descriptionId} className="mt-0.5 block text-xs text-fg-muted">
            {description}
          </span>
        )}
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        aria-describedby={description !== undefined ? descriptionId : undefined}
        disabled={disabled}
        onClick={() => {
          onChange(!checked);
        }}
        className={joinClasses(
          "relative inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors disabled:pointer-events-none",
          checked ? "bg-accent" : "bg-surface-3",
        )}
      >
        <span
          aria-hidden="true"
          className={joinClasses(
            "block size-4 rounded-full bg-[#fff] shadow transition-transform",
            checked ? "translate-x-[18px]" : "translate-x-0.5",
          )}
        />
      </button>
    </label>
  );
}

export interface CheckboxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  disabled?: boolean;
}

/** A labelled check box; box and mark are the page's own (the shared check box style). */
export function Checkbox({ checked, onChange, label, disabled }: CheckboxProps) {
  return (
    <label
      className={joinClasses(
        "inline-flex items-center gap-2 text-sm text-fg",
        disabled ? "cursor-not-allowed opacity-60" : "cursor-pointer",
      )}
    >
      <input
        type="checkbox"
        checked={checked}
        disabled={disabled}
        onChange={(e) => {
          onChange(e.target.checked);
        }}
      />
      {label}
    </label>
  );
}

export interface SegmentOption<V extends string = string> {
  value: V;
  label: string;
  icon?: LucideIcon;
}

export interface SegmentedControlProps<V extends string = string> {
  value: V;
  onChange: (value: V) => void;
  options: readonly SegmentOption<V>[];
  /** Accessible name of the group. */
  label: string;
}

/** A group of radio buttons; clicking the checked one reports it again. */
export function SegmentedControl<V extends string = string>({
  value,
  onChange,
  options,
  label,
}: SegmentedControlProps<V>) {
  return (
    <div
      role="radiogroup"
      aria-label={label}
      className="inline-flex items-center gap-0.5 rounded-lg border border-line bg-surface-2 p-0.5"
    >
      {options.map(({ value: v, label: text, icon: Icon }) => {
        const checked = v === value;
        return (
          <button
            key={v}
            type="button"
            role="radio"
            aria-checked={checked}
            onClick={() => {
              onChange(v);
            }}
            className={joinClasses(
              "inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-xs font-medium whitespace-nowrap transition-colors",
              checked ? "bg-surface text-fg shadow-sm" : "text-fg-muted hover:text-fg",
            )}
          >
            {Icon && <Icon size={14} aria-hidden="true" />}
            {text}
          </button>
        );
      })}
    </div>
  );
}

export interface StatusSelectProps {
  /** Accessible name. */
  label: string;
  value?: Status | null;
  onChange: (status: Status) => void;
  /**
   * Makes it a picker for a new status: the placeholder is always shown and the current status
   * (value) cannot be picked.
   */
  placeholder?: string;
  disabled?: boolean;
  size?: "sm" | "md";
  className?: string;
}

export function StatusSelect({
  label,
  value,
  onChange,
  placeholder,
  disabled,
  size = "md",
  className,
}: StatusSelectProps) {
  const t = useTranslate();
  const picker = placeholder !== undefined;
  return (
    <Select<Status>
      label={label}
      value={picker ? null : (value ?? null)}
      placeholder={placeholder}
      onChange={onChange}
      options={STATUS_ORDER.map((s) => ({
        value: s,
        label: t(`status.${s}`),
        disabled: picker && s === value,
      }))}
      disabled={disabled}
      size={size}
      className={joinClasses("inline-block", className)}
    />
  );
}
