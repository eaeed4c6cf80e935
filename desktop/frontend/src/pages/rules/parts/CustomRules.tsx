// The editor of the user's custom rule file: size, example, revert, validate and save, and the
// validation's errors grouped by rule.
import { CheckCircle2, FilePlus2, RotateCcw, Save } from "lucide-react";
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { Button, Callout, Card, joinClasses, visibleText } from "../../../components";
import { formatBytes } from "../../../i18n/format";
import { useTranslate } from "../../../i18n/hooks";
import { backend, errorText } from "../../../ipc/client";
import type { RuleValidation } from "../../../ipc/types";
import { appStore } from "../../../store/store";
import {
  EDITOR_PLACEHOLDER,
  groupRuleErrors,
  insertExample,
  isTooLarge,
  utf8Length,
} from "../model";
import { useMounted } from "../../../shared/useReply";

type Busy = "none" | "validate" | "save";

export interface CustomRulesProps {
  /** The text of the rule file as last loaded. */
  savedText: string;
  path: string;
  /** Called after a save whose text was valid. */
  onSaved: () => void;
}

export function CustomRules({ savedText, path, onSaved }: CustomRulesProps) {
  const t = useTranslate();
  const mounted = useMounted();
  const editorId = useId();
  const [text, setText] = useState(savedText);
  // The reference for "unsaved": the loaded text, or the text this editor last saved.
  const [saved, setSaved] = useState(savedText);
  const [validation, setValidation] = useState<RuleValidation | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<Busy>("none");
  // The outcome of the last Validate or Save, brought into view when it arrives: the editor is
  // tall enough to push it below the fold.
  const outcome = useRef<HTMLDivElement>(null);
  const [shownRun, setShownRun] = useState(0);
  useEffect(() => {
    if (shownRun > 0) outcome.current?.scrollIntoView({ block: "nearest" });
  }, [shownRun]);

  const size = utf8Length(text);
  const tooLarge = isTooLarge(text);
  const dirty = text !== saved;
  const groups = useMemo(() => groupRuleErrors(validation?.errors ?? []), [validation]);
  const invalid = validation !== null && !validation.valid;

  const edit = (next: string) => {
    setText(next);
    setValidation(null);
    setError(null);
  };

  const run = async (action: "validate" | "save") => {
    setBusy(action);
    setError(null);
    // A repeated outcome is announced again: the region empties before it is filled.
    setValidation(null);
    const sent = text;
    try {
      const reply =
        action === "save"
          ? await backend.saveCustomRules(sent)
          : await backend.validateCustomRules(sent);
      if (!mounted.current) return;
      setValidation(reply);
      if (action === "save" && reply.valid) {
        setSaved(sent);
        appStore.getState().toast(t("rules.custom.saved"), "success");
        onSaved();
      }
    } catch (e) {
      if (!mounted.current) return;
      setValidation(null);
      setError(errorText(e));
    }
    setBusy("none");
    setShownRun((n) => n + 1);
  };

  return (
    <div className="grid items-start gap-4 xl:grid-cols-[minmax(0,1fr)_340px]">
      <Card title={t("rules.custom.title")} subtitle={t("rules.custom.subtitle")}>
        <Callout tone="warn">{t("rules.custom.warning")}</Callout>
        <div className="mt-4 mb-1.5 flex flex-wrap items-baseline justify-between gap-2">
          <label htmlFor={editorId} className="text-xs font-medium text-fg-muted">
            {t("rules.custom.editorLabel")}
          </label>
          <span className="flex items-baseline gap-3 text-xs">
            {dirty && <span className="text-medium">{t("rules.custom.unsaved")}</span>}
            <span className={tooLarge ? "font-medium text-critical" : "text-fg-subtle"}>
              {t("rules.custom.size", { size: formatBytes(size) })}
            </span>
          </span>
        </div>
        <textarea
          id={editorId}
          rows={22}
          wrap="off"
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          autoComplete="off"
          aria-invalid={invalid}
          placeholder={EDITOR_PLACEHOLDER}
          value={text}
          onChange={(e) => {
            edit(e.target.value);
          }}
          className={joinClasses(
            "qvn-mono block w-full resize-y [font-variant-ligatures:none] rounded-lg border bg-surface-2 p-3 text-xs leading-5 text-fg outline-none placeholder:text-fg-subtle",
            // A refused value keeps its red border while it holds the focus.
            invalid ? "border-critical" : "border-line focus:border-accent",
          )}
        />
        <div className="mt-3 flex flex-wrap gap-2">
          <Button
            icon={FilePlus2}
            onClick={() => {
              edit(insertExample(text));
            }}
          >
            {t("rules.custom.insertTemplate")}
          </Button>
          <Button
            variant="ghost"
            icon={RotateCcw}
            disabled={!dirty}
            onClick={() => {
              edit(saved);
            }}
          >
            {t("rules.custom.revert")}
          </Button>
          <span className="flex-1" />
          <Button
            icon={CheckCircle2}
            loading={busy === "validate"}
            disabled={tooLarge || busy !== "none"}
            onClick={() => void run("validate")}
          >
            {t("rules.custom.validate")}
          </Button>
          <Button
            variant="primary"
            icon={Save}
            loading={busy === "save"}
            disabled={tooLarge || busy !== "none" || !dirty}
            onClick={() => void run("save")}
          >
            {t("rules.custom.save")}
          </Button>
        </div>
        {/* Always rendered (an empty one takes no room), so that what appears in it is announced. */}
        <div ref={outcome} role="status" className="mt-4 space-y-3 empty:mt-0">
          {tooLarge && <Callout tone="danger">{t("rules.custom.tooLarge")}</Callout>}
          {error !== null && <Callout tone="danger">{t("rules.custom.failed", { error })}</Callout>}
          {validation?.valid === true && (
            <Callout tone="success">
              {validation.rules === 0
                ? t("rules.custom.validEmpty")
                : t("rules.custom.valid", { n: validation.rules })}
            </Callout>
          )}
          {validation !== null && !validation.valid && (
            <Callout tone="danger">
              <p className="font-medium">
                {t("rules.custom.invalid", { n: validation.errors.length })}
              </p>
              {groups.map((group) => (
                <div key={group.ruleId} className="mt-2">
                  <p className="text-xs font-semibold">
                    {group.ruleId === ""
                      ? t("rules.custom.fileError")
                      : t("rules.custom.ruleError", { id: visibleText(group.ruleId) })}
                  </p>
                  <ul className="mt-1 list-disc space-y-0.5 pl-5 text-xs text-fg">
                    {group.messages.map((m, i) => (
                      <li key={i} className="whitespace-pre-wrap">
                        {visibleText(m)}
                      </li>
                    ))}
                  </ul>
                </div>
              ))}
            </Callout>
          )}
        </div>
      </Card>
      <div className="space-y-4">
        <Card title={t("rules.custom.path")}>
          <p className="qvn-mono text-xs break-all text-fg-muted select-text">
            {visibleText(path)}
          </p>
        </Card>
        <Card title={t("rules.custom.formatTitle")}>
          <p className="text-sm text-fg-muted">{t("rules.custom.formatBody")}</p>
        </Card>
      </div>
    </div>
  );
}
