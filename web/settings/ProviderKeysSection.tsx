// "BYOK — Bring Your Own Keys": the user's own keys for the model providers, kept by the cloud
// service, which answers them only in masked form. A card per provider saves a key and revokes
// the saved one; revoking asks for a second click on the same card.
import { useEffect, useRef, useState } from "react";
import { getAuthToken } from "../cloud";
import { BYOK_PROVIDERS, platformApi } from "../cloud/platformApi";
import { BUTTON_CLASS, FIELD_CLASS, SettingsSection } from "./blocks";
import { useUnsavedEntry } from "./unsavedEntry";

type Provider = (typeof BYOK_PROVIDERS)[number];

interface CardState {
  saving: boolean;
  saved: boolean;
  error: string | null;
}

const PLAIN: CardState = { saving: false, saved: false, error: null };

const displayName = (provider: string) => provider.charAt(0).toUpperCase() + provider.slice(1);
const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message !== "" ? error.message : fallback;

export function ProviderKeysSection() {
  const [masked, setMasked] = useState<Partial<Record<Provider, string>>>({});
  const [fields, setFields] = useState<Partial<Record<Provider, string>>>({});
  const [cards, setCards] = useState<Partial<Record<Provider, CardState>>>({});
  const [armed, setArmed] = useState<Provider | null>(null);
  // Answers that arrive after the section closed are dropped.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => void (shown.current = false);
  }, []);

  useUnsavedEntry(
    "byok",
    BYOK_PROVIDERS.some((provider) => (fields[provider] ?? "").trim() !== ""),
  );

  useEffect(() => {
    if (!getAuthToken()) return;
    platformApi
      .listByokKeys()
      .then(({ keys }) => {
        if (!shown.current) return;
        const known: Partial<Record<Provider, string>> = {};
        for (const { provider, masked } of keys)
          if ((BYOK_PROVIDERS as readonly string[]).includes(provider)) known[provider as Provider] = masked;
        setMasked(known);
      })
      .catch(() => {
        // the cards then show no saved key; saving still works
      });
  }, []);

  const setCard = (provider: Provider, state: CardState) => {
    if (shown.current) setCards((all) => ({ ...all, [provider]: state }));
  };
  const setKnown = (provider: Provider, value: string | undefined) => {
    if (shown.current) setMasked((all) => ({ ...all, [provider]: value }));
  };

  async function save(provider: Provider) {
    const key = (fields[provider] ?? "").trim();
    if (key === "") return;
    if (!getAuthToken()) {
      setCard(provider, { ...PLAIN, error: "Connect to Korvel first." });
      return;
    }
    setCard(provider, { ...PLAIN, saving: true });
    try {
      const answer = await platformApi.setByokKey(provider, key);
      setKnown(provider, answer.masked);
      if (shown.current) setFields((all) => ({ ...all, [provider]: "" }));
      setCard(provider, { ...PLAIN, saved: true });
    } catch (error) {
      setCard(provider, { ...PLAIN, error: messageOf(error, "Save failed") });
    }
  }

  async function remove(provider: Provider) {
    if (armed !== provider) {
      setArmed(provider);
      return;
    }
    setArmed(null);
    setCard(provider, { ...PLAIN, saving: true });
    try {
      await platformApi.deleteByokKey(provider);
      setKnown(provider, undefined);
      setCard(provider, PLAIN);
    } catch (error) {
      setCard(provider, { ...PLAIN, error: messageOf(error, "Remove failed") });
    }
  }

  return (
    <SettingsSection title="BYOK — Bring Your Own Keys">
      {BYOK_PROVIDERS.map((provider) => {
        const card = cards[provider] ?? PLAIN;
        const field = fields[provider] ?? "";
        const known = masked[provider];
        const isArmed = armed === provider;
        return (
          <div
            key={provider}
            data-byok-card={provider}
            className="flex flex-col gap-2 rounded-lg border border-border bg-surface px-3 py-2"
          >
            <div className="flex items-center gap-2 text-xs">
              <span className="font-medium text-text-primary">{displayName(provider)}</span>
              {card.saved ? (
                <span data-byok-state style={{ color: "var(--qx-success)" }}>
                  Saved ✓
                </span>
              ) : (
                known !== undefined && (
                  <span data-byok-state className="text-text-secondary">
                    saved · {known}
                  </span>
                )
              )}
              {card.error !== null && (
                <span data-byok-error className="text-danger">
                  {card.error}
                </span>
              )}
            </div>
            <div className="flex items-center gap-2">
              <input
                type="password"
                aria-label={`${provider} API key`}
                placeholder={`${provider} API key`}
                autoComplete="off"
                value={field}
                onChange={(event) => {
                  const text = event.target.value;
                  setFields((all) => ({ ...all, [provider]: text }));
                  if (card.saved || card.error !== null) setCard(provider, { ...card, saved: false, error: null });
                }}
                className={`min-w-0 flex-1 ${FIELD_CLASS}`}
              />
              <button
                type="button"
                className={BUTTON_CLASS}
                disabled={field.trim() === "" || card.saving}
                onClick={() => void save(provider)}
              >
                {card.saving ? "Saving…" : "Save"}
              </button>
              {known !== undefined && (
                <button
                  type="button"
                  className={BUTTON_CLASS}
                  disabled={card.saving}
                  title={
                    isArmed ? `Click again to revoke the saved ${provider} key` : `Revoke the saved ${provider} key`
                  }
                  onClick={() => void remove(provider)}
                >
                  {isArmed ? "Confirm" : "Remove"}
                </button>
              )}
            </div>
          </div>
        );
      })}
    </SettingsSection>
  );
}
